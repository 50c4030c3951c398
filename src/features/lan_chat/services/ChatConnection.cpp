/*
 * Drives a ChatReceiver from socket signals and two timers until the connection ends. Bytes go
 * from the socket through the scratch buffer to the receiver, and finished messages leave through
 * delivered() with the address taken from the socket. The header deadline covers the time before a
 * header is accepted, the stall timer the file after it. Whichever event comes first leads to
 * end(), and m_ended keeps the later ones from acting again.
 */
#include "ChatConnection.h"

#include <QPointer>
#include <QTcpSocket>

namespace dovrek {

QString ChatConnection::peerAddressText(const QTcpSocket &socket) {
    const QHostAddress address = socket.peerAddress();
    // An IPv4 peer on a dual-stack socket shows as ::ffff:a.b.c.d.
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    return isV4 ? QHostAddress(v4).toString() : address.toString();
}

// The address is stored at once because the socket no longer reports it after a disconnect.
ChatConnection::ChatConnection(QTcpSocket *socket, ChatReceiver::Limits limits,
                               Millis headerDeadline, Millis fileStall, QByteArray *scratch,
                               QObject *parent)
    : QObject(parent)
    , m_socket(socket)
    , m_receiver(std::move(limits))
    , m_scratch(scratch)
    , m_peerAddress(peerAddressText(*socket)) {
    m_socket->setParent(this);
    m_headerDeadline.setSingleShot(true);
    m_headerDeadline.setInterval(headerDeadline);
    connect(&m_headerDeadline, &QTimer::timeout, this, &ChatConnection::headerDeadlinePassed);
    m_fileStall.setSingleShot(true);
    m_fileStall.setInterval(fileStall);
    connect(&m_fileStall, &QTimer::timeout, this, &ChatConnection::fileStalled);
    connect(m_socket, &QTcpSocket::readyRead, this, &ChatConnection::readAvailable);
    connect(m_socket, &QTcpSocket::disconnected, this, &ChatConnection::peerClosed);
    connect(m_socket, &QTcpSocket::errorOccurred, this, &ChatConnection::peerClosed);
    // Counts from the accept, not from the first byte, so a peer that sends nothing is dropped
    // too.
    m_headerDeadline.start();
    // Bytes may have arrived before the signals were connected.
    if (m_socket->bytesAvailable() > 0)
        QTimer::singleShot(0, this, &ChatConnection::readAvailable);
}

ChatConnection::~ChatConnection() = default;

void ChatConnection::readAvailable() {
    QList<ChatMessage> messages;
    bool closed = false;
    while (!m_ended && m_receiver.status() == ChatReceiver::Status::Open) {
        const qint64 n = m_socket->read(m_scratch->data(), m_scratch->size());
        if (n < 0) {
            // An unbuffered socket reports the peer's close here, without a
            // signal of its own.
            closed = true;
            break;
        }
        if (n == 0)
            break;
        messages.clear();
        m_receiver.feed(QByteArrayView(m_scratch->constData(), n), messages);
        if (m_receiver.receivingFile())
            m_fileStall.start();
        const QPointer<ChatConnection> alive(this);
        for (ChatMessage &m : messages) {
            m.senderAddress = m_peerAddress;
            emit delivered(m);
            if (!alive)
                return; // a listener deleted the server, and this with it
        }
        if (!m_receiver.awaitingHeader())
            m_headerDeadline.stop(); // the deadline is for the header only
    }
    // A nested call may already have ended the connection during the loop, and end() must run only
    // once.
    if (m_ended)
        return;
    switch (m_receiver.status()) {
    case ChatReceiver::Status::Open:
        // A close while the receiver is still open means an incomplete header or file, so what was
        // collected is dropped.
        if (closed) {
            m_receiver.finish();
            end(true);
        }
        break;
    case ChatReceiver::Status::Complete:
        end(false);
        break;
    case ChatReceiver::Status::Refused:
        end(true);
        break;
    }
}

// Serves both the disconnected and the error signal. The read below may itself reach end(), hence
// the second check of m_ended.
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

void ChatConnection::fileStalled() {
    if (m_ended || !m_receiver.receivingFile())
        return;
    m_receiver.finish(); // deletes the partial file
    end(true);
}

// The order matters: m_ended is set and the signals are cut first, because abort() can emit
// disconnected() and would lead back into peerClosed(). Deletion is deferred because callers such
// as readAvailable() are still on the stack.
void ChatConnection::end(bool abort) {
    m_ended = true;
    m_headerDeadline.stop();
    m_fileStall.stop();
    m_socket->disconnect(this);
    if (abort)
        m_socket->abort();
    else
        m_socket->disconnectFromHost();
    emit finished();
    deleteLater();
}

} // namespace dovrek
