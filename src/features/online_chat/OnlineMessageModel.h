#pragma once

#include "models/OnlineMessage.h"
#include "models/PackedMessages.h"

#include <QAbstractListModel>
#include <QSet>
#include <QtQml/qqmlregistration.h>

#include <chrono>

namespace dovrek {

// The messages of one conversation, oldest first, for the chat window's list.
// Rows are only appended or replaced as a whole; the view makes delegates for
// what it shows, so a long conversation costs little. A message the backend
// sends again (same id) is kept once: overlapping polls and a backend that
// reads "since" inclusively both repeat messages.
//
// A message written here has no id until the backend's copy of it comes in a
// poll: the user's own message with the same text, dated within a few
// minutes of the sending, confirms the oldest such copy still unconfirmed.
// The local row keeps its place and takes the copy's id and time (so the
// next "since" is in the backend's own form); the copy is not added again.
// Two sends of one text have two copies and stay two rows.
//
// A long conversation is not all rows: while the view follows the newest
// message the model keeps the newest kKept as rows and the older ones packed
// (PackedMessages); the view asks for them a page at a time as the user
// scrolls up (showOlder), and once it follows the newest again the rows
// beyond kKept go back to the pack. Ids are known for the rows only: a
// poll's repeats are of the newest messages.
class OnlineMessageModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by ChatSession")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(bool hasOlder READ hasOlder NOTIFY olderChanged)
    // Set by the view while it shows the newest message.
    Q_PROPERTY(bool followingNewest READ followingNewest WRITE setFollowingNewest NOTIFY
                   followingNewestChanged)
public:
    enum Role { TextRole = Qt::UserRole + 1, IsMineRole, IsFileRole, LabelRole, LinkRole };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Rows at most while the view follows the newest message.
    static constexpr int kKept = 500;
    // Older messages shown per showOlder().
    static constexpr int kOlderPage = 100;

    int count() const { return int(m_messages.size()); }
    // The rows, oldest first.
    const QList<OnlineMessage> &messages() const { return m_messages; }
    bool hasOlder() const { return !m_older.isEmpty(); }
    const PackedMessages &older() const { return m_older; }
    bool followingNewest() const { return m_following; }
    void setFollowingNewest(bool following);

    // `messages` follow those of `older`, each id once.
    void replaceAll(const QList<OnlineMessage> &messages, PackedMessages older = {});
    // Appends those not held yet, less those that confirm a local row;
    // answers how many were appended.
    int append(const QList<OnlineMessage> &messages);
    // Puts up to kOlderPage of the packed messages above the first row;
    // answers how many.
    Q_INVOKABLE int showOlder();

    // How far from a local message's sending its backend copy may be dated.
    static constexpr std::chrono::minutes kConfirmWindow{5};

signals:
    void countChanged();
    void olderChanged();
    void followingNewestChanged();

private:
    // While following, packs the rows beyond the newest kKept.
    void keepNewest();
    // Those of `messages` whose id is new (messages written here have none
    // and are always new); their ids are noted.
    QList<OnlineMessage> takeNew(const QList<OnlineMessage> &messages);
    // Hands `copy`'s id and time to the oldest unconfirmed local row it is
    // the backend's copy of; false when there is none.
    bool confirmLocal(const OnlineMessage &copy);

    QList<OnlineMessage> m_messages;
    QSet<QString> m_ids;
    PackedMessages m_older;
    bool m_following = true;
};

} // namespace dovrek
