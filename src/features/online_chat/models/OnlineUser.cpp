/*
 * Builds OnlineUser values from the backend's JSON through a strict record reader. The list form
 * passes fromJson() to readRecordList(), so a single user and a list element are read by the same
 * rules.
 */
#include "OnlineUser.h"

#include "core/api/RecordReader.h"

namespace dovrek {

OnlineUser OnlineUser::fromJson(const QJsonObject &json) {
    const RecordReader record(json, QStringLiteral("User record"));
    OnlineUser user;
    user.id = record.string(u"id");
    user.displayName = record.string(u"displayName");
    user.email = record.string(u"email");
    user.avatarUrl = record.stringOrEmpty(u"avatarUrl");
    user.friendStatus = record.stringOrEmpty(u"friendStatus");
    user.pendingRequestId = record.stringOrEmpty(u"pendingRequestId");
    if (const std::optional<bool> online = record.optionalBool(u"isOnline"))
        user.isOnline = *online;
    return user;
}

QList<OnlineUser> OnlineUser::listFromJson(const QJsonValue &body) {
    return readRecordList(body, QStringLiteral("User list"), &OnlineUser::fromJson);
}

} // namespace dovrek
