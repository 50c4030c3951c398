#pragma once

#include "OnlineTime.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

namespace dovrek {

// One message of an online conversation.
struct OnlineMessage {
    QString id; // the backend's id; empty for a message written here
    QString text;
    OnlineTime createdAt;
    bool isMine = false; // sent by the signed-in user

    // Strict: "id", "senderId", "text" strings and "createdAt" an ISO 8601
    // time. `myId` is the signed-in user's id ("" when nobody is signed in).
    // Throws Error(Kind::Validation).
    static OnlineMessage fromJson(const QJsonObject &json, const QString &myId);
    // The whole answer of GET /messages/{userId}; one malformed element fails it.
    static QList<OnlineMessage> listFromJson(const QJsonValue &body, const QString &myId);
    // A message just written on this computer, stamped now in local time.
    static OnlineMessage local(const QString &text);

    bool operator==(const OnlineMessage &) const = default;
};

} // namespace dovrek
