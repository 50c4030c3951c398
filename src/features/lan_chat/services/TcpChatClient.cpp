/*
 * Sends one message per connection as coroutines over a non-blocking socket. Each send validates
 * and builds its header first, then connects, writes, drains and closes, so a rejected message
 * never reaches the network. The waiting steps share one SocketActivity and re-read the socket's
 * state after each wake-up, since a wake-up only says that something happened. Failures leave as
 * thrown Error values.
 */
#include "TcpChatClient.h"

#include "features/lan_chat/services/SocketActivity.h"

#include "core/config/Error.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTcpSocket>
#include <QUuid>

namespace dovrek {

namespace {

constexpr qint64 kChunkBytes = 1024 * 1024;

Error connectionError(const QTcpSocket &socket) {
    return Error(Error::Kind::Connection, socket.errorString());
}

ChatMessage outgoing(const QString &sender, MessageType type) {
    ChatMessage m;
    m.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    m.sender = sender;
    m.type = type;
    m.timestamp = Timestamp::now();
    m.isMine = true;
    return m;
}

} // namespace

TcpChatClient::Options TcpChatClient::Options::fromConfig() {
    // Only the two timings come from the configuration; maxFileBytes keeps its default unless the
    // caller sets it.
    Options o;
    o.connectTimeout = Config::instance().timings.lanConnectTimeout;
    o.sendStall = Config::instance().timings.lanSendStall;
    return o;
}

TcpChatClient::TcpChatClient()
    : TcpChatClient(Options::fromConfig()) {}

TcpChatClient::TcpChatClient(Options options)
    : m_options(options) {}

// Arguments are taken by value because the coroutine may still be running after the caller's own
// strings are gone.
QCoro::Task<void> TcpChatClient::sendText(Peer peer, QString text, QString sender) {
    ChatMessage m = outgoing(sender, MessageType::Text);
    m.text = text;
    const QByteArray header = m.toBytes();
    // The limit applies to the header without its newline, which is added only when sending.
    if (header.size() > ChatMessage::kMaxHeaderBytes)
        throw Error(Error::Kind::Validation, kTooLongMessage);
    co_await sendBytes(std::move(peer), header + '\n');
}

QCoro::Task<void> TcpChatClient::sendFile(Peer peer, QString filePath, QString sender,
                                          Progress progress) {
    QFile file(filePath);
    const QFileInfo info(file);
    if (!info.isFile())
        throw Error(Error::Kind::File, QStringLiteral("File not found: ") + filePath);
    const qint64 size = info.size();
    if (size > m_options.maxFileBytes)
        throw Error(Error::Kind::Validation, kTooLargeMessage);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(Error::Kind::File,
                    QStringLiteral("Cannot read %1: %2").arg(filePath, file.errorString()));

    ChatMessage m = outgoing(sender, MessageType::File);
    // Cuts at either separator, so only the last part of the path is sent and the local
    // directories stay private.
    const qsizetype cut =
        std::max(filePath.lastIndexOf(QLatin1Char('\\')), filePath.lastIndexOf(QLatin1Char('/')));
    m.fileName = filePath.mid(cut + 1);
    // The header promises exactly this many bytes, so the loop below sends neither more nor fewer
    // on success, even if the file changes meanwhile.
    m.fileSize = size;
    const QByteArray header = m.toBytes();
    if (header.size() > ChatMessage::kMaxHeaderBytes)
        throw Error(Error::Kind::Validation, kTooLongMessage);

    QTcpSocket socket;
    // Declared after the socket and so destroyed before it, which keeps signals from the socket's
    // own teardown from reaching it.
    SocketActivity activity(&socket);
    co_await connectTo(socket, activity, peer);
    if (socket.write(header + '\n') < 0)
        throw connectionError(socket);
    co_await drain(socket, activity);

    QByteArray chunk(kChunkBytes, Qt::Uninitialized);
    qint64 left = size;
    while (left > 0) {
        // Reading at most what is left ignores anything appended since the size was taken. A file
        // that shrank gives 0 here, and the connection is aborted, as the promised size can no
        // longer be met.
        const qint64 n = file.read(chunk.data(), std::min(left, kChunkBytes));
        if (n <= 0) {
            socket.abort();
            throw Error(Error::Kind::File,
                        n < 0
                            ? QStringLiteral("Cannot read %1: %2").arg(filePath, file.errorString())
                            : QStringLiteral("File changed while sending: ") + filePath);
        }
        if (socket.write(chunk.constData(), n) != n)
            throw connectionError(socket);
        left -= n;
        // The next chunk waits for an empty socket buffer: an unbuffered
        // socket then hands it to the kernel directly, with no copy into Qt's
        // buffer, and at most one chunk is held in memory.
        co_await drain(socket, activity);
        // Called after the drain, so the count covers only bytes that have left the socket's
        // buffer. An empty file skips the loop and never reports progress.
        if (progress)
            progress(size - left);
    }
    co_await close(socket, activity);
}

QCoro::Task<void> TcpChatClient::sendBytes(Peer peer, QByteArray bytes) {
    QTcpSocket socket;
    SocketActivity activity(&socket);
    co_await connectTo(socket, activity, peer);
    if (socket.write(bytes) != bytes.size())
        throw connectionError(socket);
    co_await drain(socket, activity);
    co_await close(socket, activity);
}

QCoro::Task<void> TcpChatClient::connectTo(QTcpSocket &socket, SocketActivity &activity,
                                           const Peer &peer) {
    // A port outside the TCP range would be cut to 16 bits and reach some
    // other service.
    if (peer.port < 1 || peer.port > 65535)
        throw Error(Error::Kind::Validation, QStringLiteral("Invalid port: %1").arg(peer.port));
    QElapsedTimer clock;
    clock.start();
    socket.connectToHost(peer.address, quint16(peer.port),
                         QIODevice::ReadWrite | QIODevice::Unbuffered);
    // Host lookup and connecting each change the state and wake the wait, so several rounds are
    // normal before the connection stands.
    while (socket.state() != QAbstractSocket::ConnectedState) {
        if (socket.state() == QAbstractSocket::UnconnectedState)
            throw connectionError(socket);
        // One deadline covers all rounds: with 5000 ms allowed, a wake-up at 1200 ms leaves 3800
        // for the next wait.
        const auto left = m_options.connectTimeout - Millis(clock.elapsed());
        if (left <= Millis(0) || !co_await activity.next(left)) {
            // The connection may have been made just as the time ran out; it is then used rather
            // than thrown away.
            if (socket.state() == QAbstractSocket::ConnectedState)
                break;
            socket.abort();
            throw Error(
                Error::Kind::Timeout,
                QStringLiteral("Connection to %1:%2 timed out").arg(peer.address).arg(peer.port));
        }
    }
}

// A peer that accepts and then reads nothing would hold the send for ever:
// the wait ends when no byte has left for the stall time.
QCoro::Task<void> TcpChatClient::drain(QTcpSocket &socket, SocketActivity &activity) {
    // The lowest count seen so far. Only a drop below it restarts the clock, so incoming data or
    // other signals cannot keep a stalled send alive. With a 30 s limit and bytes leaving at 20 s,
    // the send may last until 50 s without further progress.
    qint64 pending = socket.bytesToWrite();
    QElapsedTimer sinceProgress;
    sinceProgress.start();
    while (pending > 0) {
        if (socket.state() != QAbstractSocket::ConnectedState)
            throw connectionError(socket);
        const Millis left = m_options.sendStall - Millis(sinceProgress.elapsed());
        if (left <= Millis(0) || !co_await activity.next(left)) {
            // The timeout alone does not prove a stall: bytes may have left since the last look,
            // which earns a new period.
            if (socket.bytesToWrite() < pending) {
                pending = socket.bytesToWrite();
                sinceProgress.restart();
                continue;
            }
            socket.abort();
            throw Error(Error::Kind::Timeout, QStringLiteral("The peer stopped receiving"));
        }
        if (socket.bytesToWrite() < pending) {
            pending = socket.bytesToWrite();
            sinceProgress.restart();
        }
    }
}

// The receiver may close first once it has every byte; that is no failure.
QCoro::Task<void> TcpChatClient::close(QTcpSocket &socket, SocketActivity &activity) {
    socket.disconnectFromHost();
    // Disconnecting finishes asynchronously, and the timeout starts anew with each round, so it
    // limits silence rather than the total time.
    while (socket.state() != QAbstractSocket::UnconnectedState) {
        if (!co_await activity.next(m_options.sendStall)) {
            socket.abort();
            throw Error(Error::Kind::Timeout, QStringLiteral("The peer stopped receiving"));
        }
    }
    // UnknownSocketError is what Qt reports when no error has occurred, so it counts as success
    // here.
    if (socket.error() != QAbstractSocket::UnknownSocketError &&
        socket.error() != QAbstractSocket::RemoteHostClosedError)
        throw connectionError(socket);
}

qint64 TcpChatClient::maxBytesForPeer(const QString &address) {
    if (address == QLatin1String("127.0.0.1") || address == QLatin1String("localhost") ||
        address == QLatin1String("::1"))
        return kNearbyLimitBytes;
    const QStringList pieces = address.split(QLatin1Char('.'));
    // Anything but four dotted parts, such as a host name or another IPv6 address, gets the
    // smaller limit.
    if (pieces.size() != 4)
        return kMaxFileBytes;
    const int a = pieces.at(0).toInt(); // 0 when not a number
    const int b = pieces.at(1).toInt();
    if (a == 10 || (a == 192 && b == 168) || (a == 172 && b >= 16 && b <= 31))
        return kNearbyLimitBytes;
    return kMaxFileBytes;
}

QString TcpChatClient::fileSizeLabel(qint64 bytes) {
    constexpr qint64 kKiB = 1024;
    constexpr qint64 kMiB = 1024 * kKiB;
    constexpr qint64 kGiB = 1024 * kMiB;
    // Integer division drops the remainder: 26214400 bytes give "25 MB", 1023 bytes give "0 KB",
    // and one byte short of 2 GiB gives "1 GB".
    if (bytes >= kGiB)
        return QString::number(bytes / kGiB) + QStringLiteral(" GB");
    if (bytes < kMiB)
        return QString::number(bytes / kKiB) + QStringLiteral(" KB");
    return QString::number(bytes / kMiB) + QStringLiteral(" MB");
}

} // namespace dovrek
