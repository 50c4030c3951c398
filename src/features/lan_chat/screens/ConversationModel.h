#pragma once

#include "features/lan_chat/models/ChatMessage.h"

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

namespace dovrek {

// One message of a LAN conversation as the screen keeps it: the record, and
// for a file this machine is sending the bytes sent so far.
struct LanEntry {
    ChatMessage message;
    qint64 sentBytes = -1; // -1: not a send under way
};

// The messages of the conversation on show, oldest first, for the bubbles.
class ConversationModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by LanChat")
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)
    // Older messages of this conversation that were dropped to keep it
    // inside its bounds; the list says so above the first message.
    Q_PROPERTY(qint64 dropped READ dropped NOTIFY droppedChanged)
public:
    enum Role {
        MessageIdRole = Qt::UserRole + 1,
        SenderRole,
        SenderAddressRole,
        MineRole,
        IsFileRole,
        TextRole,
        FileNameRole,
        SizeTextRole,
        FileSizeRole,
        LocalPathRole,
        DeleteAtRole, // milliseconds since the epoch, 0 when none
        ShowAvatarRole,
        AvatarLetterRole,
        SentBytesRole,
    };

    explicit ConversationModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    qint64 dropped() const { return m_dropped; }

    void reset(const QList<LanEntry> &entries, qint64 dropped = 0);
    void append(const LanEntry &entry);
    // The oldest `count` rows went; they count as dropped.
    void dropFront(int count);
    void setSentBytes(const QString &id, qint64 sent);
    void remove(const QString &id);

    // "2.5 MB": mebibytes with one decimal.
    static QString sizeText(qint64 bytes);
    // The first character of a name in upper case, "" for an empty name.
    static QString avatarLetter(const QString &name);

signals:
    void countChanged();
    void droppedChanged();

private:
    int rowOf(const QString &id) const;

    QList<LanEntry> m_entries;
    qint64 m_dropped = 0;
};

} // namespace dovrek
