#pragma once

#include "models/OnlineMessage.h"

#include <QAbstractListModel>
#include <QSet>
#include <QtQml/qqmlregistration.h>

namespace dovrek {

// The messages of one conversation, oldest first, for the chat window's list.
// Rows are only appended or replaced as a whole; the view makes delegates for
// what it shows, so a long conversation costs little. A message the backend
// sends again (same id) is kept once: overlapping polls and a backend that
// reads "since" inclusively both repeat messages.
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
    // Appends those not held yet; answers how many that were.
    int append(const QList<OnlineMessage> &messages);

signals:
    void countChanged();

private:
    // Those of `messages` whose id is new (messages written here have none
    // and are always new); their ids are noted.
    QList<OnlineMessage> takeNew(const QList<OnlineMessage> &messages);

    QList<OnlineMessage> m_messages;
    QSet<QString> m_ids;
};

} // namespace dovrek
