#include "ContactModel.h"

#include <QSet>

namespace dovrek {

ContactEntry ContactEntry::onlineFriend(const QString &id, const QString &name, bool online) {
    ContactEntry e;
    e.kind = online ? QStringLiteral("online") : QStringLiteral("offline");
    e.key = e.kind + QLatin1Char('\n') + id;
    e.userId = id;
    e.name = name;
    e.subtitle = online ? QStringLiteral("Online") : QStringLiteral("Офлайн");
    e.online = online;
    e.tag = QStringLiteral("NET");
    e.letter = letterOf(name);
    return e;
}

QString ContactEntry::letterOf(const QString &name) {
    if (name.isEmpty())
        return QStringLiteral("?");
    const qsizetype n = name.at(0).isHighSurrogate() && name.size() > 1 ? 2 : 1;
    return name.left(n).toUpper();
}

int ContactModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant ContactModel::data(const QModelIndex &index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const ContactEntry &e = m_entries.at(index.row());
    switch (role) {
    case KindRole:
        return e.kind;
    case Qt::DisplayRole:
    case NameRole:
        return e.name;
    case SubtitleRole:
        return e.subtitle;
    case OnlineRole:
        return e.online;
    case TagRole:
        return e.tag;
    case LetterRole:
        return e.letter;
    case UnreadRole:
        return e.unread;
    case AddressRole:
        return e.address;
    case UserIdRole:
        return e.userId;
    default:
        return {};
    }
}

QHash<int, QByteArray> ContactModel::roleNames() const {
    return {{KindRole, "kind"},     {NameRole, "name"},       {SubtitleRole, "subtitle"},
            {OnlineRole, "online"}, {TagRole, "tag"},         {LetterRole, "letter"},
            {UnreadRole, "unread"}, {AddressRole, "address"}, {UserIdRole, "userId"}};
}

QList<int> ContactModel::changedRoles(const ContactEntry &was, const ContactEntry &now) const {
    QList<int> roles;
    if (was.kind != now.kind)
        roles << KindRole;
    if (was.name != now.name)
        roles << NameRole << Qt::DisplayRole;
    if (was.subtitle != now.subtitle)
        roles << SubtitleRole;
    if (was.online != now.online)
        roles << OnlineRole;
    if (was.tag != now.tag)
        roles << TagRole;
    if (was.letter != now.letter)
        roles << LetterRole;
    if (was.unread != now.unread)
        roles << UnreadRole;
    if (was.address != now.address)
        roles << AddressRole;
    if (was.userId != now.userId)
        roles << UserIdRole;
    return roles;
}

bool ContactModel::update(const QList<ContactEntry> &given) {
    // A key given twice (a backend that lists a friend twice) names the
    // later rows by their turn, so that every row keeps a key of its own.
    QList<ContactEntry> entries = given;
    QSet<QString> wanted;
    wanted.reserve(entries.size());
    for (ContactEntry &e : entries) {
        const QString key = e.key;
        for (int turn = 2; wanted.contains(e.key); ++turn)
            e.key = key + QStringLiteral("\n#") + QString::number(turn);
        wanted.insert(e.key);
    }
    bool changed = false;

    // Rows that went, as runs from the end so that the rows before keep
    // their places.
    for (int end = int(m_entries.size()) - 1; end >= 0;) {
        if (wanted.contains(m_entries.at(end).key)) {
            --end;
            continue;
        }
        int first = end;
        while (first > 0 && !wanted.contains(m_entries.at(first - 1).key))
            --first;
        beginRemoveRows({}, first, end);
        m_entries.remove(first, end - first + 1);
        endRemoveRows();
        changed = true;
        end = first - 1;
    }

    // What is left is in the new list: walk it, moving rows that are now
    // elsewhere, inserting runs of new rows and updating the rest in place.
    QSet<QString> held;
    held.reserve(m_entries.size());
    for (const ContactEntry &e : std::as_const(m_entries))
        held.insert(e.key);
    for (int row = 0; row < entries.size();) {
        const ContactEntry &want = entries.at(row);
        if (!held.contains(want.key)) {
            int last = row;
            while (last + 1 < entries.size() && !held.contains(entries.at(last + 1).key))
                ++last;
            beginInsertRows({}, row, last);
            for (int i = row; i <= last; ++i)
                m_entries.insert(i, entries.at(i));
            endInsertRows();
            changed = true;
            row = last + 1;
            continue;
        }
        if (m_entries.at(row).key != want.key) {
            int from = row + 1;
            while (m_entries.at(from).key != want.key)
                ++from;
            beginMoveRows({}, from, from, {}, row);
            m_entries.move(from, row);
            endMoveRows();
            changed = true;
        }
        const QList<int> roles = changedRoles(m_entries.at(row), want);
        if (!roles.isEmpty()) {
            m_entries[row] = want;
            emit dataChanged(index(row), index(row), roles);
            changed = true;
        }
        ++row;
    }
    return changed;
}

} // namespace dovrek
