#pragma once

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QString>
#include <optional>
#include <utility>
#include <vector>

namespace dovrek::devserver {

class Accounts;

struct FriendRequest {
    QString id;
    QString fromId;
    QString toId;
    qint64 createdMs = 0;
};

struct Message {
    QString id;
    QString fromId;
    QString toId;
    QString text;
    qint64 createdMs = 0;
    qint64 seq = 0; // order of arrival
};

// Friendships, friend requests and messages, and the chat bot that answers.
// Not thread-safe: the Store's lock guards it.
class Social {
public:
    explicit Social(qint64 botReplyDelayMs)
        : m_botReplyDelayMs(botReplyDelayMs) {}

    bool areFriends(const QString &a, const QString &b) const;
    void addFriendship(const QString &a, const QString &b);
    void addRequest(const QString &fromId, const QString &toId, qint64 createdMs);
    void addMessage(const QString &fromId, const QString &toId, const QString &text,
                    qint64 createdMs);

    QJsonArray friends(const QString &userId, const Accounts &accounts, qint64 now,
                       const QString &baseUrl) const;
    QJsonArray incomingRequests(const QString &userId, const Accounts &accounts,
                                const QString &baseUrl) const;
    QJsonArray search(const QString &userId, const QString &text, const Accounts &accounts,
                      qint64 now, const QString &baseUrl) const;

    // Creates a pending request, or makes the two friends at once when the
    // other user had already asked (or is the bot). Throws ApiError.
    QJsonObject sendRequest(const QString &fromId, const QString &toId, qint64 now,
                            const Accounts &accounts);
    void accept(const QString &requestId, const QString &userId);
    void decline(const QString &requestId, const QString &userId);
    // `id` is a pending request of either side, or a friend's user id.
    void remove(const QString &id, const QString &userId);

    // The conversation of `userId` with `peerId`, oldest first. With `sinceUs`
    // (microseconds since the epoch) only the peer's newer messages come, plus
    // any of the peer's messages this user has not been handed yet: the
    // client's own messages are already on its screen, and its "since" may be
    // a local time that is later than a reply that crossed it.
    QJsonArray conversation(const QString &userId, const QString &peerId,
                            std::optional<qint64> sinceUs);
    QJsonObject send(const QString &fromId, const QString &toId, const QString &text, qint64 now,
                     const Accounts &accounts);
    // Posts the bot answers that are due.
    void deliverDueReplies(qint64 now);
    // Whether anything worth saving changed since the last call.
    bool takeChanges() { return std::exchange(m_changed, false); }

    QJsonObject toJson() const;
    void restore(const QJsonObject &json);

private:
    struct PendingReply {
        qint64 dueMs = 0;
        QString fromId;
        QString toId;
        QString text;
    };
    static QString pairKey(const QString &a, const QString &b);
    const FriendRequest *pendingBetween(const QString &a, const QString &b) const;
    QJsonObject userJson(const QString &viewerId, const QString &userId, const Accounts &accounts,
                         qint64 now, const QString &baseUrl) const;
    static QJsonObject messageJson(const Message &message);
    void post(const QString &fromId, const QString &toId, const QString &text, qint64 now);
    static QString botAnswer(const QString &text);

    qint64 m_botReplyDelayMs;
    QSet<QString> m_friendships; // pairKey of the two user ids
    std::vector<FriendRequest> m_requests;
    std::vector<Message> m_messages;
    qint64 m_nextSeq = 1;
    QHash<QString, qint64>
        m_handedOut; // "reader|peer" -> highest seq of the peer's messages handed to the reader
    std::vector<PendingReply> m_pendingReplies;
    bool m_changed = false;
};

} // namespace dovrek::devserver
