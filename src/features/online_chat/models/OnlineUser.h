#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMetaType>
#include <QString>

namespace dovrek {

// Another user of the online chat, as the friends list and the user search
// give it. `friendStatus` is the relation to the signed-in user.
struct OnlineUser {
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString displayName MEMBER displayName)
    Q_PROPERTY(QString email MEMBER email)
    Q_PROPERTY(QString avatarUrl MEMBER avatarUrl)
    Q_PROPERTY(bool isOnline MEMBER isOnline)
    Q_PROPERTY(QString friendStatus MEMBER friendStatus)
    Q_PROPERTY(QString pendingRequestId MEMBER pendingRequestId)
    Q_PROPERTY(bool isFriend READ isFriend)
    Q_PROPERTY(bool receivedRequest READ receivedRequest)
    Q_PROPERTY(bool sentRequest READ sentRequest)
    Q_PROPERTY(bool hasPendingRequest READ hasPendingRequest)

public:
    QString id;
    QString displayName;
    QString email;
    QString avatarUrl;        // "" when the backend gave none
    bool isOnline = false;    // a missing or null "isOnline" is false
    QString friendStatus;     // "friend", "pending_received", "pending_sent", or anything else
    QString pendingRequestId; // "" when there is no pending request

    bool isFriend() const { return friendStatus == QLatin1String("friend"); }
    // This user asked the signed-in user.
    bool receivedRequest() const { return friendStatus == QLatin1String("pending_received"); }
    // The signed-in user asked this user.
    bool sentRequest() const { return friendStatus == QLatin1String("pending_sent"); }
    bool hasPendingRequest() const { return !pendingRequestId.isEmpty(); }

    // Strict: "id", "displayName" and "email" must be strings; the other keys
    // must have their type or be null or missing. Throws Error(Kind::Validation).
    static OnlineUser fromJson(const QJsonObject &json);
    // The whole answer of GET /friends or GET /users/search; one malformed
    // element fails it.
    static QList<OnlineUser> listFromJson(const QJsonValue &body);

    bool operator==(const OnlineUser &) const = default;
};

} // namespace dovrek

Q_DECLARE_METATYPE(dovrek::OnlineUser)
