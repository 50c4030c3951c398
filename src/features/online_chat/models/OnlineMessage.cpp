/*
 * Builds chat messages from the backend's JSON or from text typed here. Field reads and the array
 * walk go through onlinerecord, so the first bad field throws and no half-filled message or
 * shortened list reaches the caller.
 */
#include "OnlineMessage.h"

#include "RecordReading.h"

namespace dovrek {

namespace {
constexpr const char *kRecord = "message";
}

OnlineMessage OnlineMessage::fromJson(const QJsonObject &json, const QString &myId) {
    using namespace onlinerecord;
    OnlineMessage message;
    message.id = requiredString(json, QLatin1String("id"), kRecord);
    const QString senderId = requiredString(json, QLatin1String("senderId"), kRecord);
    message.text = requiredString(json, QLatin1String("text"), kRecord);
    const auto createdAt =
        OnlineTime::parse(requiredString(json, QLatin1String("createdAt"), kRecord));
    if (!createdAt)
        throw invalid(kRecord, QStringLiteral("\"createdAt\" is not an ISO 8601 time"));
    message.createdAt = *createdAt;
    // The sender's id itself is not kept, only this comparison. An empty myId matches just a
    // senderId that is empty too.
    message.isMine = senderId == myId;
    return message;
}

QList<OnlineMessage> OnlineMessage::listFromJson(const QJsonValue &body, const QString &myId) {
    return onlinerecord::readList(
        body, kRecord, [&myId](const QJsonObject &json) { return fromJson(json, myId); });
}

OnlineMessage OnlineMessage::local(const QString &text) {
    return OnlineMessage{QString(), text, OnlineTime::nowLocal(), true};
}

} // namespace dovrek
