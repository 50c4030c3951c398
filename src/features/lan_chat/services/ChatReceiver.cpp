#include "ChatReceiver.h"

#include "features/lan_chat/services/StoredFileName.h"

#include "core/config/FileFailure.h"
#include "core/platform/Paths.h"

#include <QDir>
#include <QUuid>

namespace dovrek {

namespace {

// Marks a received file as coming from another computer, as browsers mark
// downloads, so Windows warns before running it. Elsewhere there is no such
// mark. A volume without alternate streams (FAT) leaves the file unmarked.
void markFromOtherComputer([[maybe_unused]] const QString &path) {
#ifdef Q_OS_WIN
    QFile zone(path + QStringLiteral(":Zone.Identifier"));
    if (zone.open(QIODevice::WriteOnly | QIODevice::Truncate))
        zone.write("[ZoneTransfer]\r\nZoneId=3\r\n");
#endif
}

} // namespace

ChatReceiver::ChatReceiver(Limits limits)
    : m_limits(std::move(limits)) {}

// Removes a file cut off midway; a completed one stays, since its partial path was cleared.
ChatReceiver::~ChatReceiver() {
    discardFile();
}

ChatReceiver::Status ChatReceiver::feed(QByteArrayView data, QList<ChatMessage> &delivered) {
    if (m_status != Status::Open)
        return m_status;
    if (m_file.isOpen())
        return writeContent(data, delivered);
    m_buffer.append(data);
    return takeHeaders(delivered);
}

// Leaves the status as it is, so the caller has to stop feeding afterwards, as ChatConnection does
// by ending.
void ChatReceiver::finish() {
    discardFile();
    m_buffer.clear();
}

ChatReceiver::Status ChatReceiver::takeHeaders(QList<ChatMessage> &delivered) {
    while (m_status == Status::Open && !m_file.isOpen()) {
        // The header's 0x0A must come within the connection's first
        // maxHeaderBytes + 1 bytes.
        const qsizetype room = m_limits.maxHeaderBytes + 1 - m_headerBytes;
        // Ignored lines use up the same budget: with maxHeaderBytes 100 and 30 bytes already
        // taken, room is 71, so the newline must be among the next 71 bytes.
        const qsizetype window = std::min(m_buffer.size(), room);
        const qsizetype newline = QByteArrayView(m_buffer).first(window).indexOf('\n');
        if (newline < 0) {
            if (m_buffer.size() >= room)
                return refuse(QStringLiteral("header line too long"));
            return Status::Open;
        }
        std::optional<ChatMessage> header =
            ChatMessage::tryFromBytes(QByteArrayView(m_buffer).first(newline));
        // Only now may the line go, because the view parsed above points into m_buffer.
        m_buffer.remove(0, newline + 1);
        m_headerBytes += newline + 1;
        if (!header)
            continue; // not a message: ignored, the connection goes on
        if (header->type != MessageType::File) {
            header->isMine = false;
            delivered.append(*header);
            m_buffer.clear(); // one message per connection: the rest is not read
            m_status = Status::Complete;
            return m_status;
        }
        const Status s = beginFile(*header, delivered);
        // An empty file is already complete here, with its file closed again.
        if (s != Status::Open || !m_file.isOpen())
            return s;
        // Bytes that came along with the header are the start of the file. Emptying m_buffer hands
        // them over exactly once.
        const QByteArray rest = std::exchange(m_buffer, {});
        return writeContent(rest, delivered);
    }
    return m_status;
}

ChatReceiver::Status ChatReceiver::beginFile(ChatMessage header, QList<ChatMessage> &delivered) {
    const qint64 size = header.fileSize.value_or(0);
    if (size < 0)
        return refuse(QStringLiteral("negative file size"));
    if (size > m_limits.maxFileBytes)
        return refuse(QStringLiteral("file larger than the limit"));
    // Received files are the user's alone: a storage folder that someone
    // else made, or that is open to others, is not written into.
    if (m_limits.storageDir.isEmpty() || !Paths::makePrivateDir(m_limits.storageDir))
        return refuse(QStringLiteral("storage directory cannot be created or is not private"));
    // A file that does not fit now is not begun; one that fits may still
    // fail later when other arrivals take the room first.
    if (m_limits.freeSpace &&
        size + m_limits.minFreeBytes > m_limits.freeSpace(m_limits.storageDir))
        return refuse(QStringLiteral("not enough free space"));

    const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString name =
        StoredFileName::forStorage(uuid + QLatin1Char('_'), header.fileName.value_or(QString()));
    const QString path = Paths::join(m_limits.storageDir, name);
    if (!StoredFileName::isDirectlyInside(m_limits.storageDir, path))
        return refuse(QStringLiteral("file name leaves the storage directory"));
    const QString partial = Paths::join(m_limits.storageDir, uuid + kPartialSuffix);

    m_file.setFileName(partial);
    // NewOnly: never follow or overwrite something already at the name.
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered,
                     QFile::ReadOwner | QFile::WriteOwner))
        return refuse(QStringLiteral("file cannot be created: ") +
                      FileFailure::cause(FileFailure::lastSystemError()));
    m_partialPath = partial;
    m_finalPath = path;

    m_fileMessage = ChatMessage{};
    m_fileMessage.id = header.id;
    m_fileMessage.sender = header.sender;
    m_fileMessage.type = MessageType::File;
    m_fileMessage.fileName = header.fileName;
    m_fileMessage.fileSize = header.fileSize;
    m_fileMessage.timestamp = header.timestamp;
    m_fileMessage.localPath = path;
    m_remaining = size;
    if (m_remaining == 0)
        return writeContent({}, delivered);
    return Status::Open;
}

ChatReceiver::Status ChatReceiver::writeContent(QByteArrayView data,
                                                QList<ChatMessage> &delivered) {
    // Bytes past the announced size are dropped.
    const qint64 take = std::min<qint64>(data.size(), m_remaining);
    if (take > 0) {
        if (!makeRoom(take))
            return refuse(QStringLiteral("the volume is nearly full"));
        if (!FileFailure::writeAll(m_file, data.first(take)))
            return refuse(QStringLiteral("file cannot be written: ") +
                          FileFailure::cause(FileFailure::lastSystemError()));
        m_remaining -= take;
    }
    if (m_remaining > 0)
        return Status::Open;
    m_file.close();
    if (m_file.error() != QFileDevice::NoError)
        return refuse(QStringLiteral("file cannot be written: ") + m_file.errorString());
    if (!QFile::rename(m_partialPath, m_finalPath))
        return refuse(QStringLiteral("file cannot be renamed: ") + m_finalPath);
    m_partialPath.clear();
    markFromOtherComputer(m_finalPath);
    delivered.append(m_fileMessage);
    m_status = Status::Complete;
    return m_status;
}

ChatReceiver::Status ChatReceiver::refuse(const QString &why) {
    discardFile();
    m_buffer.clear();
    m_refusal = why;
    m_status = Status::Refused;
    return m_status;
}

// Saves asking the volume on every write by drawing on an allowance, shared between receivers when
// the limits point to one. With recheckBytes 1000, ample space and writes of 300, the first sets
// it to 1000 and leaves 700, the third leaves 100, and the fourth asks again. Without a shared
// allowance each write asks.
bool ChatReceiver::makeRoom(qint64 bytes) {
    if (!m_limits.freeSpace)
        return true;
    qint64 local = 0;
    qint64 &allowance = m_limits.allowance ? *m_limits.allowance : local;
    if (allowance < bytes) {
        const qint64 above = m_limits.freeSpace(m_limits.storageDir) - m_limits.minFreeBytes;
        // Replaces the remainder instead of adding to it, since the new figure already covers all
        // the space above the reserve.
        allowance = std::min(above, std::max(m_limits.recheckBytes, bytes));
        if (allowance < bytes)
            return false;
    }
    allowance -= bytes;
    return true;
}

// Closes before removing, as Windows does not delete an open file. Repeated calls do nothing more,
// because the path is emptied as it is used.
void ChatReceiver::discardFile() {
    m_remaining = 0;
    if (m_file.isOpen())
        m_file.close();
    if (!m_partialPath.isEmpty())
        QFile::remove(std::exchange(m_partialPath, {}));
}

} // namespace dovrek
