/*
 * Feeds a conversation's rows to the view and moves messages between those rows and the pack of
 * older ones. replaceAll and append both filter their input through takeNew, which drops ids
 * already in m_ids and lets confirmLocal absorb copies of local rows, and both then trim the front
 * with keepNewest. showOlder brings packed messages back. m_ids has to change together with
 * m_messages, since a leftover id would make takeNew drop a message that has no row.
 */
#include "OnlineMessageModel.h"

#include "ChatText.h"

namespace dovrek {

int OnlineMessageModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(m_messages.size());
}

QVariant OnlineMessageModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= m_messages.size())
        return {};
    const OnlineMessage &m = m_messages.at(index.row());
    switch (role) {
    case TextRole:
        return m.text;
    case IsMineRole:
        return m.isMine;
    case IsFileRole:
        return ChatText::isFileMessage(m.text);
    case LabelRole:
        return ChatText::fileLabel(m.text);
    case LinkRole:
        return ChatText::fileLink(m.text);
    }
    return {};
}

QHash<int, QByteArray> OnlineMessageModel::roleNames() const {
    return {{TextRole, "text"},
            {IsMineRole, "isMine"},
            {IsFileRole, "isFile"},
            {LabelRole, "label"},
            {LinkRole, "link"}};
}

QList<OnlineMessage> OnlineMessageModel::takeNew(const QList<OnlineMessage> &messages) {
    QList<OnlineMessage> fresh;
    fresh.reserve(messages.size());
    for (const OnlineMessage &m : messages) {
        if (m.id.isEmpty()) {
            fresh.append(m);
            continue;
        }
        // A repeated id leaves the set's size unchanged, and the short circuit below then skips
        // confirmLocal, so one copy received twice cannot confirm two local rows with the same
        // text.
        const auto before = m_ids.size();
        m_ids.insert(m.id);
        if (m_ids.size() != before && !confirmLocal(m))
            fresh.append(m);
    }
    return fresh;
}

bool OnlineMessageModel::confirmLocal(const OnlineMessage &copy) {
    if (!copy.isMine)
        return false;
    const qint64 window = std::chrono::milliseconds(kConfirmWindow).count();
    for (qsizetype row = 0; row < m_messages.size(); ++row) {
        OnlineMessage &local = m_messages[row];
        // A row that has its id is already confirmed, so the second copy of a text sent twice
        // passes on to the second row. The distance counts both ways: 300000 ms earlier or later
        // still matches, one more does not.
        if (!local.id.isEmpty() || !local.isMine || local.text != copy.text ||
            qAbs(local.createdAt.dateTime().msecsTo(copy.createdAt.dateTime())) > window)
            continue;
        local.id = copy.id;
        local.createdAt = copy.createdAt;
        const QModelIndex changed = index(int(row));
        emit dataChanged(changed, changed);
        return true;
    }
    return false;
}

void OnlineMessageModel::replaceAll(const QList<OnlineMessage> &messages, PackedMessages older) {
    const bool hadOlder = hasOlder();
    beginResetModel();
    m_ids.clear();
    m_messages.clear();
    // With rows and ids emptied first, takeNew can only drop repeats within `messages`, and
    // confirmLocal finds no row to match.
    m_messages = takeNew(messages);
    m_older = std::move(older);
    endResetModel();
    emit countChanged();
    keepNewest();
    if (hadOlder != hasOlder())
        emit olderChanged();
}

int OnlineMessageModel::append(const QList<OnlineMessage> &messages) {
    // Filtered before beginInsertRows, which needs the final number of new rows; confirmations
    // also emit dataChanged, which must not fall inside an insertion.
    const QList<OnlineMessage> fresh = takeNew(messages);
    if (fresh.isEmpty())
        return 0;
    const int first = int(m_messages.size());
    beginInsertRows({}, first, first + int(fresh.size()) - 1);
    m_messages.append(fresh);
    endInsertRows();
    emit countChanged();
    keepNewest();
    return int(fresh.size());
}

void OnlineMessageModel::setFollowingNewest(bool following) {
    if (m_following == following)
        return;
    m_following = following;
    emit followingNewestChanged();
    keepNewest();
}

void OnlineMessageModel::keepNewest() {
    // With 503 rows `extra` is 3: rows 0 to 2 are packed oldest first, then removed.
    const qsizetype extra = m_messages.size() - kKept;
    if (!m_following || extra <= 0)
        return;
    const bool hadOlder = hasOlder();
    beginRemoveRows({}, 0, int(extra) - 1);
    for (qsizetype row = 0; row < extra; ++row) {
        m_older.append(m_messages.at(row));
        m_ids.remove(m_messages.at(row).id);
    }
    m_messages.remove(0, extra);
    endRemoveRows();
    emit countChanged();
    if (!hadOlder)
        emit olderChanged();
}

int OnlineMessageModel::showOlder() {
    if (!hasOlder())
        return 0;
    const QList<OnlineMessage> page = m_older.takeNewest(kOlderPage);
    beginInsertRows({}, 0, int(page.size()) - 1);
    // Puts back the ids that keepNewest removed when it packed these rows.
    for (const OnlineMessage &m : page) {
        if (!m.id.isEmpty())
            m_ids.insert(m.id);
    }
    m_messages = page + m_messages;
    endInsertRows();
    emit countChanged();
    if (!hasOlder())
        emit olderChanged();
    return int(page.size());
}

} // namespace dovrek
