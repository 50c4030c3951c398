/*
 * Turns the backend's JSON into friend requests, checking more fields than it keeps. fromJson
 * stores the request's id and the sender's display name, and throws when a checked field breaks
 * the expected form. listFromJson hands it to readList as the reader for a single entry.
 */
#include "FriendRequest.h"

#include "OnlineTime.h"
#include "RecordReading.h"

namespace dovrek {

namespace {
constexpr const char *kRecord = "friend request";
}

FriendRequest FriendRequest::fromJson(const QJsonObject &json) {
    using namespace onlinerecord;
    FriendRequest request;
    request.id = requiredString(json, QLatin1String("id"), kRecord);

    const QJsonValue from = json.value(QLatin1String("from"));
    if (!from.isObject())
        throw invalid(kRecord, QStringLiteral("\"from\" must be an object"));
    const QJsonObject sender = from.toObject();
    // Called for the check alone; the sender's id is not kept.
    requiredString(sender, QLatin1String("id"), kRecord);
    request.displayName = requiredString(sender, QLatin1String("displayName"), kRecord);
    // The key must be there, as a string or null.
    if (!sender.contains(QLatin1String("avatarUrl")))
        throw invalid(kRecord, QStringLiteral("\"avatarUrl\" is missing"));
    optionalString(sender, QLatin1String("avatarUrl"), kRecord);

    // The time must parse, but it is not stored either.
    if (!OnlineTime::parse(requiredString(json, QLatin1String("createdAt"), kRecord)))
        throw invalid(kRecord, QStringLiteral("\"createdAt\" is not an ISO 8601 time"));
    return request;
}

QList<FriendRequest> FriendRequest::listFromJson(const QJsonValue &body) {
    return onlinerecord::readList(body, kRecord, &FriendRequest::fromJson);
}

} // namespace dovrek
