#pragma once

#include "features/lan_chat/models/ChatMessage.h"
#include "features/lan_chat/services/SourceBudget.h"

#include "core/config/Config.h"

#include <QHash>
#include <QHostAddress>
#include <QObject>

#include <functional>
#include <memory>

class QLockFile;
class QTcpServer;

namespace dovrek {

// Receives LAN chat messages: listens on the chat port, reads one message per
// connection, keeps received files in the storage directory for the retention
// time and publishes every text message and every completely stored file on
// messageReceived. Late subscribers see only what comes after they connect.
//
// Any host can connect, so what one can make it spend is bounded: connections
// at once (in all and per address), header bytes per connection, messages
// and header bytes per address and window (over them connections are turned
// away and messages dropped), file sizes, and the free space a file may take.
class TcpChatServer : public QObject {
    Q_OBJECT
public:
    static constexpr quint16 kChatPort = 54321;

    struct Options {
        QHostAddress address = QHostAddress(QHostAddress::AnyIPv4);
        quint16 port = kChatPort; // 0: any free port (tests)
        QString storageDir;       // empty: defaultStorageDir()
        Millis retention{3'600'000};
        Millis headerDeadline{30'000};
        Millis fileStall{60'000}; // a file connection that delivers nothing this long is dropped
        int maxConnections = 64;
        int maxPerAddress = 8; // of the maxConnections, from one peer address
        qsizetype maxHeaderBytes = ChatMessage::kMaxHeaderBytes;
        qint64 maxFileBytes = 5'368'709'120;
        // Bytes free on the volume of a directory; empty: QStorageInfo.
        std::function<qint64(const QString &dir)> freeSpace;
        // Received files must leave this much free on the volume.
        qint64 minFreeBytes = qint64(1) << 30;
        SourceBudget::Limits perSource;
        static Options fromConfig();
    };

    explicit TcpChatServer(QObject *parent = nullptr);
    explicit TcpChatServer(Options options, QObject *parent = nullptr);
    ~TcpChatServer() override;

    // Listens on the configured address and port. Throws Error (Connection)
    // when the port cannot be bound. Does nothing while already listening.
    // Once listening, it takes the storage directory's lock (kept while this
    // object lives) and, holding it, sweeps the directory (sweepStorage): a
    // second instance never deletes what the first is receiving.
    void start();
    // Closes the listener. Connections under way finish reading, but what
    // they complete after this is not published (a file is deleted), not
    // even when the server has been started again by then.
    void stop();

    bool isListening() const;
    quint16 serverPort() const;
    int connectionCount() const { return m_connections; }
    QString storageDir() const { return m_options.storageDir; }

    // "<private temporary directory>/Dovrek/chat_files" with the platform
    // separator (Paths::privateTempDir).
    static QString defaultStorageDir();

    // Deletes the file after the retention time; errors are ignored.
    void scheduleFileDeletion(const QString &path);

    // Deletion timers live only in memory, so a run that ended leaves its
    // files behind: deletes the partial files of the storage directory and
    // the received files whose retention has passed (by their modification
    // time, which is when they were completed), and schedules the rest for
    // the end of their retention. Only names that this server makes are
    // touched.
    void sweepStorage();
    // True while this server holds the storage directory's lock.
    bool ownsStorage() const { return m_storageLock != nullptr; }

    // The lock's name inside the storage directory.
    static inline const QString kLockName = QStringLiteral("receiving.lock");

signals:
    void messageReceived(const dovrek::ChatMessage &message);

private:
    void acceptPending();
    void publish(ChatMessage message, quint64 run);
    void lockStorage();
    void deleteAfter(const QString &path, Millis delay);

    Options m_options;
    QTcpServer *m_listener = nullptr;
    QByteArray m_scratch; // read buffer shared by all connections
    int m_connections = 0;
    QHash<QString, int> m_perAddress;
    std::shared_ptr<qint64> m_spaceAllowance = std::make_shared<qint64>(0);
    SourceBudget m_budget;
    std::unique_ptr<QLockFile> m_storageLock;
    quint64 m_run = 0; // counts the starts; a connection belongs to the run that accepted it
};

} // namespace dovrek
