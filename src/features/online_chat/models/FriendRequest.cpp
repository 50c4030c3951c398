/*
 * Turns the backend's friend request JSON into FriendRequest values, checking more fields than it
 * keeps.
 */
#include "FriendRequest.h"

#include "OnlineTime.h"
#include "core/api/RecordReader.h"

namespace dovrek {

FriendRequest FriendRequest::fromJson(const QJsonObject &json) {
    const RecordReader record(json, QStringLiteral("Friend request record"));
    FriendRequest request;
    request.id = record.string(u"id");

    const RecordReader sender(record.object(u"from"), QStringLiteral("Friend request sender"));
    // Read only for its check; the sender's id is not kept.
    sender.string(u"id");
    request.displayName = sender.string(u"displayName");
    // The key must be there, as a string or null.
    if (!sender.has(u"avatarUrl"))
        throw sender.invalid(QStringLiteral("\"avatarUrl\" is missing"));
    // The test above accepts a value of another type; this read rejects it.
    sender.optionalString(u"avatarUrl");

    // Parsed only to refuse a malformed time; the result is dropped.
    if (!OnlineTime::parse(record.string(u"createdAt")))
        throw record.invalid(QStringLiteral("\"createdAt\" is not an ISO 8601 time"));
    return request;
}

QList<FriendRequest> FriendRequest::listFromJson(const QJsonValue &body) {
    return readRecordList(body, QStringLiteral("Friend request list"), &FriendRequest::fromJson);
}

} // namespace dovrek
