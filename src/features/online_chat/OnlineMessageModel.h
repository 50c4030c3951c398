#pragma once

#include "models/OnlineMessage.h"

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
class OnlineMessageModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by ChatSession")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role { TextRole = Qt::UserRole + 1, IsMineRole, IsFileRole, LabelRole, LinkRole };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_messages.size()); }
    const QList<OnlineMessage> &messages() const { return m_messages; }
    void replaceAll(const QList<OnlineMessage> &messages);
    // Appends those not held yet, less those that confirm a local row;
    // answers how many were appended.
    int append(const QList<OnlineMessage> &messages);

    // How far from a local message's sending its backend copy may be dated.
    static constexpr std::chrono::minutes kConfirmWindow{5};

signals:
    void countChanged();

private:
    // Those of `messages` whose id is new (messages written here have none
    // and are always new); their ids are noted.
    QList<OnlineMessage> takeNew(const QList<OnlineMessage> &messages);
    // Hands `copy`'s id and time to the oldest unconfirmed local row it is
    // the backend's copy of; false when there is none.
    bool confirmLocal(const OnlineMessage &copy);

    QList<OnlineMessage> m_messages;
    QSet<QString> m_ids;
};

} // namespace dovrek
