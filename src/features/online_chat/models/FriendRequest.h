#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMetaType>
#include <QString>

namespace dovrek {

// A friend request addressed to the signed-in user.
struct FriendRequest {
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString displayName MEMBER displayName)

public:
    QString id;          // the request's own id
    QString displayName; // of the user who asked

    // Strict: "id" a string; "from" an object with "id" and "displayName"
    // strings and "avatarUrl" a string or null; "createdAt" an ISO 8601 time.
    // Throws Error(Kind::Validation).
    static FriendRequest fromJson(const QJsonObject &json);
    // The whole answer of GET /friends/requests; one malformed element fails it.
    static QList<FriendRequest> listFromJson(const QJsonValue &body);

    bool operator==(const FriendRequest &) const = default;
};

} // namespace dovrek

Q_DECLARE_METATYPE(dovrek::FriendRequest)
