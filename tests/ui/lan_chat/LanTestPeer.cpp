/*
 * Acts as a remote peer towards the chat screen, using real sockets on loopback. Announcements go
 * out as UDP datagrams to the discovery port picked at construction, while texts and files go over
 * TCP to whatever port the screen's server has. Sends are not waited for; errors caught on the way
 * come back through sendFailed.
 */
#include "LanTestPeer.h"

#include "features/lan_chat/screens/LanServices.h"
#include "features/lan_chat/services/TcpChatServer.h"

#include "core/config/Error.h"

#include <QDir>
#include <QFile>
#include <QTcpSocket>
#include <QUdpSocket>
#include <QUuid>

namespace dovrek {

namespace {

// Binding to port 0 lets the system choose a free port. The probe closes on return, which leaves
// the number for the discovery service to bind.
quint16 freeUdpPort() {
    QUdpSocket probe;
    probe.bind(QHostAddress::LocalHost, 0);
    return probe.localPort();
}

} // namespace

LanTestPeer::LanTestPeer(QObject *parent)
    : QObject(parent)
    , m_discoveryPort(freeUdpPort()) {}

QString LanTestPeer::storageDir() const {
    return m_dir.filePath(QStringLiteral("chat_files"));
}

// Asked anew each time: the test server is set up with port 0, so its real port is not known
// beforehand.
int LanTestPeer::serverPort() const {
    return lanChatServerProvider()->serverPort();
}

QVariant LanTestPeer::value(const QString &name, const QString &address, int port) const {
    return QVariant::fromValue(Peer{name, address, port});
}

void LanTestPeer::announce(const QString &payload, const QString &fromAddress) {
    QUdpSocket socket;
    socket.bind(QHostAddress(fromAddress), 0);
    socket.writeDatagram(payload.toUtf8(), QHostAddress(QStringLiteral("127.255.255.255")),
                         m_discoveryPort);
}

void LanTestPeer::sendText(const QString &text, const QString &sender) {
    const Peer to{QStringLiteral("screen"), QStringLiteral("127.0.0.1"), serverPort()};
    // The lambda captures nothing and takes all it needs as parameters, which are copied into the
    // coroutine frame. Captures would be lost with the temporary lambda at the end of this
    // statement, while the send may still be suspended.
    [](LanTestPeer *self, Peer peer, QString text, QString sender) -> QCoro::Task<> {
        try {
            co_await self->m_client.sendText(peer, text, sender);
        } catch (const Error &e) {
            emit self->sendFailed(e.message());
        }
    }(this, to, text, sender);
}

// Builds the message and socket by hand because the source address must be bound before
// connecting.
void LanTestPeer::sendTextFrom(const QString &text, const QString &sender,
                               const QString &fromAddress) {
    ChatMessage m;
    m.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    m.sender = sender;
    m.text = text;
    m.timestamp = Timestamp::now();
    auto *socket = new QTcpSocket(this);
    if (!socket->bind(QHostAddress(fromAddress))) {
        emit sendFailed(socket->errorString());
        socket->deleteLater();
        return;
    }
    // The newline ends the message. disconnectFromHost() lets the pending bytes go out before it
    // closes.
    connect(socket, &QTcpSocket::connected, socket, [socket, bytes = m.toBytes() + '\n'] {
        socket->write(bytes);
        socket->disconnectFromHost();
    });
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QTcpSocket::errorOccurred, socket, &QObject::deleteLater);
    socket->connectToHost(QHostAddress::LocalHost, quint16(serverPort()));
}

void LanTestPeer::sendFile(const QString &path, const QString &sender) {
    const Peer to{QStringLiteral("screen"), QStringLiteral("127.0.0.1"), serverPort()};
    [](LanTestPeer *self, Peer peer, QString path, QString sender) -> QCoro::Task<> {
        try {
            co_await self->m_client.sendFile(peer, path, sender);
        } catch (const Error &e) {
            emit self->sendFailed(e.message());
        }
    }(this, to, path, sender);
}

// An existing file of the same name is replaced. The path is returned even if the file could not
// be opened.
QString LanTestPeer::makeFile(const QString &name, qint64 size) {
    const QString dir = m_dir.filePath(QStringLiteral("outgoing"));
    QDir().mkpath(dir);
    const QString path = QDir(dir).filePath(name);
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.resize(size); // sparse: large files cost nothing
    return path;
}

// Gives 0 while the storage folder does not exist yet.
int LanTestPeer::storedFileCount() const {
    return int(QDir(storageDir()).entryList(QDir::Files).size());
}

} // namespace dovrek
