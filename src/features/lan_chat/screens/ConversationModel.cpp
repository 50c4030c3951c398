/*
 * Presents the entries of one conversation to a view as list rows and turns each record into role
 * values. The owner fills the rows with reset and edits them in place afterwards; each insertion
 * or removal sits between the begin and end calls that QAbstractItemModel demands, and the count
 * signal follows once the rows are consistent. The entries are a copy held here, so a change made
 * to the same message elsewhere shows only when it is passed in as well.
 */
#include "ConversationModel.h"

namespace dovrek {

ConversationModel::ConversationModel(QObject *parent)
    : QAbstractListModel(parent) {}

int ConversationModel::rowCount(const QModelIndex &parent) const {
    // A valid parent asks for the children of a row, and a flat list has none.
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant ConversationModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= m_entries.size())
        return {};
    const LanEntry &e = m_entries.at(index.row());
    const ChatMessage &m = e.message;
    switch (role) {
    case MessageIdRole:
        return m.id;
    case SenderRole:
        return m.sender;
    case SenderAddressRole:
        return m.senderAddress.value_or(QString());
    case MineRole:
        return m.isMine;
    case IsFileRole:
        return m.type == MessageType::File;
    case TextRole:
        return m.text.value_or(QString());
    case FileNameRole:
        return m.fileName.value_or(QString());
    case SizeTextRole:
        // An absent size gives empty text while a size of zero gives "0.0 MB"; FileSizeRole
        // answers 0 for both.
        return m.fileSize ? sizeText(*m.fileSize) : QString();
    case FileSizeRole:
        return m.fileSize.value_or(0);
    case LocalPathRole:
        return m.localPath.value_or(QString());
    case DeleteAtRole:
        return m.deleteAt ? m.deleteAt->toMSecsSinceEpoch() : qint64(0);
    case ShowAvatarRole:
        // A run of received messages from one sender shows one avatar.
        return !m.isMine &&
               (index.row() == 0 || m_entries.at(index.row() - 1).message.sender != m.sender);
    case AvatarLetterRole:
        return avatarLetter(m.sender);
    case SentBytesRole:
        return e.sentBytes;
    default:
        return {};
    }
}

QHash<int, QByteArray> ConversationModel::roleNames() const {
    return {{MessageIdRole, "messageId"},
            {SenderRole, "sender"},
            {SenderAddressRole, "senderAddress"},
            {MineRole, "mine"},
            {IsFileRole, "isFile"},
            {TextRole, "text"},
            {FileNameRole, "fileName"},
            {SizeTextRole, "sizeText"},
            {FileSizeRole, "fileSize"},
            {LocalPathRole, "localPath"},
            {DeleteAtRole, "deleteAt"},
            {ShowAvatarRole, "showAvatar"},
            {AvatarLetterRole, "avatarLetter"},
            {SentBytesRole, "sentBytes"}};
}

void ConversationModel::reset(const QList<LanEntry> &entries, qint64 dropped) {
    beginResetModel();
    m_entries = entries;
    endResetModel();
    emit countChanged();
    if (m_dropped != dropped) {
        m_dropped = dropped;
        emit droppedChanged();
    }
}

void ConversationModel::dropFront(int count) {
    // Asking for 5 of 3 rows removes 3, and only those 3 are added to the dropped total below.
    count = std::min(count, int(m_entries.size()));
    if (count <= 0)
        return;
    // The last index is inclusive: a count of 3 removes rows 0 to 2. A count of 0 would name the
    // range 0 to -1, hence the early return.
    beginRemoveRows({}, 0, count - 1);
    m_entries.remove(0, count);
    endRemoveRows();
    m_dropped += count;
    // The new first row starts a run of its sender's messages.
    if (!m_entries.isEmpty())
        emit dataChanged(index(0), index(0), {ShowAvatarRole});
    emit countChanged();
    emit droppedChanged();
}

// No existing row needs a refresh, because the avatar rule looks only at the row above.
void ConversationModel::append(const LanEntry &entry) {
    const int row = int(m_entries.size());
    beginInsertRows({}, row, row);
    m_entries.append(entry);
    endInsertRows();
    emit countChanged();
}

void ConversationModel::setSentBytes(const QString &id, qint64 sent) {
    const int row = rowOf(id);
    if (row < 0)
        return;
    m_entries[row].sentBytes = sent;
    emit dataChanged(index(row), index(row), {SentBytesRole});
}

// Unlike dropFront, this leaves the dropped total alone.
void ConversationModel::remove(const QString &id) {
    const int row = rowOf(id);
    if (row < 0)
        return;
    beginRemoveRows({}, row, row);
    m_entries.removeAt(row);
    endRemoveRows();
    // The next row may now start a run of its sender's messages.
    if (row < m_entries.size())
        emit dataChanged(index(row), index(row), {ShowAvatarRole});
    emit countChanged();
}

// Searches from the newest row back, so the newest wins if an id occurs twice.
int ConversationModel::rowOf(const QString &id) const {
    for (int i = int(m_entries.size()) - 1; i >= 0; --i) {
        if (m_entries.at(i).message.id == id)
            return i;
    }
    return -1;
}

QString ConversationModel::sizeText(qint64 bytes) {
    // 2621440 bytes / 1048576 = 2.5, giving "2.5 MB"; 10240 bytes round down to "0.0 MB".
    return QString::number(double(bytes) / (1024.0 * 1024.0), 'f', 1) + QStringLiteral(" MB");
}

QString ConversationModel::avatarLetter(const QString &name) {
    if (name.isEmpty())
        return {};
    // A surrogate pair is one character.
    const qsizetype n = name.at(0).isHighSurrogate() && name.size() > 1 ? 2 : 1;
    return name.left(n).toUpper();
}

} // namespace dovrek
