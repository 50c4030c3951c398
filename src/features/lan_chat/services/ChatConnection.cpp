#include "ChatConnection.h"

#include <QPointer>
#include <QTcpSocket>

namespace dovrek {

namespace {

constexpr qsizetype kChunkBytes = 256 * 1024;
// Bounds what Qt buffers ahead of us: a file is written as it arrives.
constexpr qint64 kSocketBufferBytes = 1024 * 1024;

} // namespace

ChatConnection::ChatConnection(QTcpSocket *socket, ChatReceiver::Limits limits,
                               Millis headerDeadline, QObject *parent)
    : QObject(parent)
    , m_socket(socket)
    , m_receiver(std::move(limits))
    , m_chunk(kChunkBytes, Qt::Uninitialized) {
    m_socket->setParent(this);
    m_socket->setReadBufferSize(kSocketBufferBytes);
    m_headerDeadline.setSingleShot(true);
    m_headerDeadline.setInterval(headerDeadline);
    connect(&m_headerDeadline, &QTimer::timeout, this, &ChatConnection::headerDeadlinePassed);
    connect(m_socket, &QTcpSocket::readyRead, this, &ChatConnection::readAvailable);
    connect(m_socket, &QTcpSocket::disconnected, this, &ChatConnection::peerClosed);
    connect(m_socket, &QTcpSocket::errorOccurred, this, &ChatConnection::peerClosed);
    m_headerDeadline.start();
    // Bytes may have arrived before the signals were connected.
    if (m_socket->bytesAvailable() > 0)
        QTimer::singleShot(0, this, &ChatConnection::readAvailable);
}

ChatConnection::~ChatConnection() = default;

void ChatConnection::readAvailable() {
    QList<ChatMessage> messages;
    while (!m_ended && m_receiver.status() == ChatReceiver::Status::Open) {
        const qint64 n = m_socket->read(m_chunk.data(), m_chunk.size());
        if (n <= 0)
            break;
        messages.clear();
        m_receiver.feed(QByteArrayView(m_chunk.constData(), n), messages);
        const QPointer<ChatConnection> alive(this);
        for (const ChatMessage &m : std::as_const(messages)) {
            emit delivered(m);
            if (!alive)
                return; // a listener deleted the server, and this with it
        }
        // The deadline counts from the last header, and only while one is due.
        if (!messages.isEmpty() && m_receiver.awaitingHeader())
            m_headerDeadline.start();
        else if (!m_receiver.awaitingHeader())
            m_headerDeadline.stop();
    }
    if (m_ended)
        return;
    switch (m_receiver.status()) {
    case ChatReceiver::Status::Open:
        break;
    case ChatReceiver::Status::Complete:
        end(false);
        break;
    case ChatReceiver::Status::Refused:
        end(true);
        break;
    }
}

void ChatConnection::peerClosed() {
    if (m_ended)
        return;
    readAvailable(); // what arrived before the close still counts
    if (m_ended)
        return;
    m_receiver.finish();
    end(true);
}

void ChatConnection::headerDeadlinePassed() {
    if (m_ended || !m_receiver.awaitingHeader())
        return;
    m_receiver.finish();
    end(true);
}

void ChatConnection::end(bool abort) {
    m_ended = true;
    m_headerDeadline.stop();
    m_socket->disconnect(this);
    if (abort)
        m_socket->abort();
    else
        m_socket->disconnectFromHost();
    emit finished();
    deleteLater();
}

} // namespace dovrek
