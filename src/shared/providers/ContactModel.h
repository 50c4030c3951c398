#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace dovrek {

// One contact of the unified list as a row shows it.
struct ContactEntry {
    // Stable across refreshes: the kind and the peer's address or the
    // friend's id. A friend going online is another row in another section.
    QString key;
    QString kind; // "lan", "online" or "offline"; the list's sections
    QString name;
    QString subtitle;
    bool online = false;
    QString tag; // "LAN" or "NET"
    QString letter;
    int unread = 0;
    QString address; // a LAN peer's address, "" for a friend
    QString userId;  // a friend's user id, "" for a LAN peer

    bool operator==(const ContactEntry &) const = default;

    // An online friend's row: in the "online" or "offline" section by
    // `online`, tagged "NET".
    static ContactEntry onlineFriend(const QString &id, const QString &name, bool online);
    // The avatar's letter: the name's first character in upper case, "?"
    // for an empty name.
    static QString letterOf(const QString &name);
};

// A list of contacts: the contact panel's (LAN peers first, then online and
// offline friends) or the friends manager's (online, then offline friends).
// A refresh is applied row by row, keyed by ContactEntry::key:
// views keep their delegates and their scroll position, and a refresh that
// changes nothing sends no signal at all.
class ContactModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the state of its list")
public:
    enum Role {
        KindRole = Qt::UserRole + 1,
        NameRole,
        SubtitleRole,
        OnlineRole,
        TagRole,
        LetterRole,
        UnreadRole,
        AddressRole,
        UserIdRole,
    };
    Q_ENUM(Role)

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<ContactEntry> &entries() const { return m_entries; }
    // Makes the rows `entries` with removals, moves, insertions and changes
    // of single rows; answers whether anything changed.
    bool update(const QList<ContactEntry> &entries);

private:
    QList<int> changedRoles(const ContactEntry &was, const ContactEntry &now) const;

    QList<ContactEntry> m_entries;
};

} // namespace dovrek
