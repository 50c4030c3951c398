/*
 * Builds messages from the backend's JSON, or from text written here.
 */
#include "OnlineMessage.h"

#include "core/api/RecordReader.h"

namespace dovrek {

OnlineMessage OnlineMessage::fromJson(const QJsonObject &json, const QString &myId) {
    const RecordReader record(json, QStringLiteral("Message record"));
    OnlineMessage message;
    message.id = record.string(u"id");
    const QString senderId = record.string(u"senderId");
    message.text = record.string(u"text");
    const auto createdAt = OnlineTime::parse(record.string(u"createdAt"));
    if (!createdAt)
        throw record.invalid(QStringLiteral("\"createdAt\" is not an ISO 8601 time"));
    message.createdAt = *createdAt;
    // Ownership is settled once, here, as the sender's id is not kept. With an empty `myId`, only
    // an empty senderId matches.
    message.isMine = senderId == myId;
    return message;
}

QList<OnlineMessage> OnlineMessage::listFromJson(const QJsonValue &body, const QString &myId) {
    return readRecordList(body, QStringLiteral("Message list"),
                          [&myId](const QJsonObject &json) { return fromJson(json, myId); });
}

OnlineMessage OnlineMessage::local(const QString &text) {
    // The empty id marks the message as unconfirmed, which OnlineMessageModel::confirmLocal looks
    // for.
    return OnlineMessage{QString(), text, OnlineTime::nowLocal(), true};
}

} // namespace dovrek
