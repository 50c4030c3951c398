/*
 * Turns incoming TCP connections into published chat messages and keeps received files for the
 * retention time. start() binds the port before it locks and sweeps the storage directory. From
 * then on acceptPending() gives each admitted socket a ChatConnection, whose message passes the
 * address budget and then publish(). The connections share the read buffer, the budget and the
 * free-space allowance, while m_run ties each one to the start that accepted it, so its result can
 * be dropped after a stop.
 */
#include "TcpChatServer.h"

#include "features/lan_chat/services/ChatConnection.h"
#include "features/lan_chat/services/ChatListener.h"

#include "core/config/Error.h"
#include "core/platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QRegularExpression>
#include <QStorageInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace dovrek {

namespace {

constexpr qsizetype kReadChunkBytes = 1024 * 1024;

} // namespace

TcpChatServer::Options TcpChatServer::Options::fromConfig() {
    const Timings &t = Config::instance().timings;
    Options o;
    o.retention = t.lanFileRetention;
    o.headerDeadline = t.lanHeaderDeadline;
    o.fileStall = t.lanFileStall;
    o.perSource.window = t.lanRateWindow;
    return o;
}

TcpChatServer::TcpChatServer(QObject *parent)
    : TcpChatServer(Options::fromConfig(), parent) {}

// m_budget is built from m_options, so m_options must stay declared before it in the class. The
// buffer's contents are undefined until a read fills them.
TcpChatServer::TcpChatServer(Options options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_scratch(kReadChunkBytes, Qt::Uninitialized)
    , m_budget(m_options.perSource) {
    if (m_options.storageDir.isEmpty())
        m_options.storageDir = defaultStorageDir();
    if (!m_options.freeSpace) {
        m_options.freeSpace = [](const QString &dir) {
            // A volume that cannot be queried counts as full, not as unlimited.
            const QStorageInfo info(dir);
            return info.isValid() ? info.bytesAvailable() : qint64(0);
        };
    }
}

// Defined here because destroying m_storageLock needs the complete QLockFile, which the header
// only forward declares.
TcpChatServer::~TcpChatServer() = default;

QString TcpChatServer::defaultStorageDir() {
    return Paths::join(
        {Paths::privateTempDir(), QStringLiteral("Dovrek"), QStringLiteral("chat_files")});
}

void TcpChatServer::start() {
    if (m_listener)
        return;
    auto *listener = new ChatListener(this);
    if (!listener->listen(m_options.address, m_options.port)) {
        // The text is copied before the listener goes. m_listener is still null here, so a later
        // start() can try again.
        const QString why = listener->errorString();
        delete listener;
        throw Error(Error::Kind::Connection,
                    QStringLiteral("Cannot listen on port %1: %2").arg(m_options.port).arg(why));
    }
    connect(listener, &QTcpServer::newConnection, this, &TcpChatServer::acceptPending);
    m_listener = listener;
    ++m_run;
    // A failed lock does not fail the start: messages are still received, but nothing is swept. A
    // restart finds the lock already held and sweeps again.
    lockStorage();
    if (m_storageLock)
        sweepStorage();
}

void TcpChatServer::lockStorage() {
    if (m_storageLock || !Paths::makePrivateDir(m_options.storageDir))
        return;
    auto lock = std::make_unique<QLockFile>(QDir(m_options.storageDir).filePath(kLockName));
    // Held for the life of the process: only a lock whose process is gone is
    // taken over, never one that is merely old.
    lock->setStaleLockTime(0);
    if (lock->tryLock(0))
        m_storageLock = std::move(lock);
}

void TcpChatServer::stop() {
    if (!m_listener)
        return;
    m_listener->close();
    // The listener may be further up the call stack, so the event loop destroys it. Clearing the
    // pointer also ends the loop in acceptPending().
    m_listener->deleteLater();
    m_listener = nullptr;
}

bool TcpChatServer::isListening() const {
    return m_listener && m_listener->isListening();
}

quint16 TcpChatServer::serverPort() const {
    return m_listener ? m_listener->serverPort() : 0;
}

void TcpChatServer::acceptPending() {
    while (m_listener && m_listener->hasPendingConnections()) {
        QTcpSocket *socket = m_listener->nextPendingConnection();
        // This text is the key for both the connection counts and the budget. With the default of
        // 8 per address, a ninth connection is refused while eight are open (8 >= 8), and value()
        // adds no entry for an address that is turned away.
        const QString address = ChatConnection::peerAddressText(*socket);
        // One host cannot take every slot and shut the others out.
        if (m_connections >= m_options.maxConnections ||
            m_perAddress.value(address) >= m_options.maxPerAddress || !m_budget.admits(address)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        ChatReceiver::Limits limits;
        limits.storageDir = m_options.storageDir;
        limits.maxHeaderBytes = m_options.maxHeaderBytes;
        limits.maxFileBytes = m_options.maxFileBytes;
        limits.freeSpace = m_options.freeSpace;
        limits.minFreeBytes = m_options.minFreeBytes;
        // One counter for the whole server, so parallel files draw on the same allowance instead
        // of each having its own.
        limits.allowance = m_spaceAllowance;
        auto *connection = new ChatConnection(socket, std::move(limits), m_options.headerDeadline,
                                              m_options.fileStall, &m_scratch, this);
        ++m_connections;
        ++m_perAddress[address];
        // The header bytes count once: with the message, or when the
        // connection ends without one.
        auto charged = std::make_shared<bool>(false);
        connect(connection, &ChatConnection::delivered, this,
                [this, run = m_run, connection, address, charged](const ChatMessage &message) {
                    *charged = true;
                    if (m_budget.charge(address, 1, connection->headerBytes())) {
                        publish(message, run);
                    } else if (message.localPath) {
                        // The file was stored before the charge failed, so dropping the message
                        // means deleting the file too.
                        QFile::remove(*message.localPath);
                    }
                });
        connect(connection, &ChatConnection::finished, this, [this, connection, address, charged] {
            // Bytes that never became a message still use up the address's header budget.
            if (!*charged)
                m_budget.charge(address, 0, connection->headerBytes());
            --m_connections;
            // Removing the entry at zero keeps the hash to addresses with open connections.
            if (--m_perAddress[address] <= 0)
                m_perAddress.remove(address);
        });
    }
}

// If run 1 accepts a connection and the server is then stopped and started, m_run is 2 when the
// message completes, so the message is dropped and its file deleted.
void TcpChatServer::publish(ChatMessage message, quint64 run) {
    const bool isFile = message.type == MessageType::File && message.localPath;
    // A connection accepted before a stop belongs to that run, even when the
    // server listens again by the time it completes.
    if (!isListening() || run != m_run) {
        if (isFile)
            QFile::remove(*message.localPath);
        return;
    }
    if (!isFile) {
        emit messageReceived(message);
        return;
    }
    // Set before the signal, so receivers already see when the file will go.
    message.deleteAt = QDateTime::currentDateTime().addMSecs(m_options.retention.count());
    const QString path = *message.localPath;
    emit messageReceived(message);
    scheduleFileDeletion(path);
}

void TcpChatServer::scheduleFileDeletion(const QString &path) {
    deleteAfter(path, m_options.retention);
}

void TcpChatServer::deleteAfter(const QString &path, Millis delay) {
    // The timer is tied to this object: destroying the server cancels it, and the file is left for
    // a later sweep.
    QTimer::singleShot(delay, this, [path] { QFile::remove(path); });
}

void TcpChatServer::sweepStorage() {
    // "<uuid>.partial" while arriving, "<uuid>_<name>" when complete.
    static const QRegularExpression kOurs(QStringLiteral(
        "^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}(_.*|\\.partial)$"));
    const QDir dir(m_options.storageDir);
    const QDateTime now = QDateTime::currentDateTime();
    const QFileInfoList entries =
        dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        const QString name = entry.fileName();
        // The lock file lies in this directory too, but its name does not match the pattern, so it
        // stays.
        if (entry.isSymLink() || !kOurs.match(name).hasMatch())
            continue;
        // A partial file of this run belongs to a connection under way.
        if (name.endsWith(ChatReceiver::kPartialSuffix)) {
            // After a restart, connections of the earlier run may still be writing, so a single
            // open connection spares the partial files.
            if (m_connections == 0)
                QFile::remove(entry.filePath());
            continue;
        }
        // Time already passed counts. With an hour's retention, a file completed 50 minutes ago
        // gets a timer of 600,000 ms, while one from 70 minutes ago gives -600,000 and is removed
        // now.
        const qint64 left = now.msecsTo(entry.lastModified().addMSecs(m_options.retention.count()));
        if (left <= 0)
            QFile::remove(entry.filePath());
        else
            deleteAfter(entry.filePath(), Millis(left));
    }
}

} // namespace dovrek
