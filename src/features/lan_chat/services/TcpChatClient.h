#pragma once

#include "features/lan_chat/models/ChatMessage.h"
#include "shared/records/Peer.h"

#include "core/config/Config.h"

#include <QByteArray>
#include <QCoroTask>

#include <functional>

class QTcpSocket;

namespace dovrek {
class SocketActivity;
}

namespace dovrek {

// Sends LAN chat messages: one connection per message, the header line and,
// for a file, its content streamed from disk. Failures are thrown as Error:
// Validation for the size limit and a bad port, Timeout for the connect
// timeout, Connection for the network, File for the local file.
class TcpChatClient {
public:
    static constexpr qint64 kMaxFileBytes = 26'214'400;        // 25 MiB
    static constexpr qint64 kNearbyLimitBytes = 5'368'709'120; // 5 GiB
    static inline const QString kTooLargeMessage = QStringLiteral("File exceeds 25 MB limit");
    static inline const QString kTooLongMessage = QStringLiteral("Message too long");

    struct Options {
        Millis connectTimeout{5'000};
        qint64 maxFileBytes = kMaxFileBytes;
        // A send fails (Timeout) when the peer takes no byte for this long.
        Millis sendStall{30'000};
        static Options fromConfig();
    };

    // Bytes of the file's content handed to the network so far.
    using Progress = std::function<void(qint64 sent)>;

    TcpChatClient();
    explicit TcpChatClient(Options options);

    // Fails with kTooLongMessage, before connecting, when the header would
    // pass ChatMessage::kMaxHeaderBytes.
    QCoro::Task<void> sendText(Peer peer, QString text, QString sender);
    // Fails with kTooLargeMessage, before connecting, for a file over the limit.
    QCoro::Task<void> sendFile(Peer peer, QString filePath, QString sender, Progress progress = {});
    // Connects with the timeout, writes the bytes, flushes and closes.
    QCoro::Task<void> sendBytes(Peer peer, QByteArray bytes);

    // The largest file the LAN chat screen lets the user send to `address`:
    // 5 GiB on this machine and on private networks, 25 MiB elsewhere.
    static qint64 maxBytesForPeer(const QString &address);
    // "0 KB", "25 MB", "5 GB": whole units, remainder dropped.
    static QString fileSizeLabel(qint64 bytes);

    const Options &options() const { return m_options; }

private:
    QCoro::Task<void> connectTo(QTcpSocket &socket, SocketActivity &activity, const Peer &peer);
    QCoro::Task<void> drain(QTcpSocket &socket, SocketActivity &activity);
    QCoro::Task<void> close(QTcpSocket &socket, SocketActivity &activity);

    Options m_options;
};

} // namespace dovrek
