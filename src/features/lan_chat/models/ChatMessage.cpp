/*
 * Converts a chat message to and from its JSON header. Writing goes from toJson() through
 * CompactJson to bytes; reading parses bytes into a map and lets build() check it field by field.
 * fromJson() and tryFromBytes() share build() and differ in how they fail: the first throws with
 * the reason, the second drops it and returns nothing.
 */
#include "ChatMessage.h"

#include "core/config/Error.h"

namespace dovrek {

namespace {

// A string that is present but empty stays ""; only an unset optional is written as null.
QVariant orNull(const std::optional<QString> &v) {
    return v ? QVariant(*v) : QVariant::fromValue(nullptr);
}

// Builds the message, or returns the reason it cannot be built.
std::optional<ChatMessage> build(const QVariantMap &map, QString *reason) {
    auto fail = [reason](const QString &why) {
        *reason = why;
        return std::nullopt;
    };
    auto requiredString = [&map](const char *key) -> std::optional<QString> {
        const QVariant v = map.value(QLatin1String(key));
        // The type is checked first, since toString() would turn a number such as 5 into "5" and
        // let it pass.
        if (v.typeId() != QMetaType::QString)
            return std::nullopt;
        return v.toString();
    };
    // nullopt: mistyped; an empty inner optional: absent or null.
    auto optionalString = [&map](const char *key) -> std::optional<std::optional<QString>> {
        const QVariant v = map.value(QLatin1String(key));
        // The map gives an invalid QVariant for an absent key, so absent and null are treated
        // alike.
        if (CompactJson::isNull(v))
            return std::optional<QString>();
        if (v.typeId() != QMetaType::QString)
            return std::nullopt;
        return std::optional<QString>(v.toString());
    };

    ChatMessage m;
    const std::optional<QString> id = requiredString("id");
    if (!id)
        return fail(QStringLiteral("\"id\" is not a string"));
    const std::optional<QString> sender = requiredString("sender");
    if (!sender)
        return fail(QStringLiteral("\"sender\" is not a string"));
    const std::optional<QString> timestamp = requiredString("timestamp");
    if (!timestamp)
        return fail(QStringLiteral("\"timestamp\" is not a string"));
    const std::optional<Timestamp> when = Timestamp::parseIso(*timestamp);
    if (!when)
        return fail(QStringLiteral("\"timestamp\" is not an ISO 8601 date-time"));
    const auto text = optionalString("text");
    if (!text)
        return fail(QStringLiteral("\"text\" is not a string"));
    const auto fileName = optionalString("fileName");
    if (!fileName)
        return fail(QStringLiteral("\"fileName\" is not a string"));

    const QVariant size = map.value(QStringLiteral("fileSize"));
    if (!CompactJson::isNull(size)) {
        // A size written as 5.0 or 5e0 was parsed as a double and is rejected here, as is one
        // beyond the signed 64-bit range.
        if (!CompactJson::isInteger(size))
            return fail(QStringLiteral("\"fileSize\" is not an integer"));
        m.fileSize = size.toLongLong();
    }

    const QVariant type = map.value(QStringLiteral("type"));
    // Any other value, including a missing or mistyped one, falls back to Text instead of failing
    // the message.
    m.type = (type.typeId() == QMetaType::QString &&
              type.toString() == messageTypeName(MessageType::File))
                 ? MessageType::File
                 : MessageType::Text;
    // Reached only when the checks have passed. Other keys in the map are ignored, so isMine and
    // the receiver-only fields keep their defaults whatever the peer sends.
    m.id = *id;
    m.sender = *sender;
    m.text = *text;
    m.fileName = *fileName;
    m.timestamp = *when;
    return m;
}

} // namespace

QString messageTypeName(MessageType type) {
    return type == MessageType::File ? QStringLiteral("file") : QStringLiteral("text");
}

CompactJson::Fields ChatMessage::toJson() const {
    return {
        {QStringLiteral("id"), id},
        {QStringLiteral("sender"), sender},
        {QStringLiteral("type"), messageTypeName(type)},
        {QStringLiteral("text"), orNull(text)},
        {QStringLiteral("fileName"), orNull(fileName)},
        {QStringLiteral("fileSize"),
         fileSize ? QVariant(qint64(*fileSize)) : QVariant::fromValue(nullptr)},
        {QStringLiteral("timestamp"), timestamp.toIsoString()},
    };
}

ChatMessage ChatMessage::fromJson(const QVariantMap &map) {
    QString reason;
    std::optional<ChatMessage> m = build(map, &reason);
    if (!m)
        throw Error(Error::Kind::Validation, QStringLiteral("Invalid message: ") + reason);
    return *m;
}

QByteArray ChatMessage::toBytes() const {
    return CompactJson::writeObject(toJson());
}

std::optional<ChatMessage> ChatMessage::tryFromBytes(QByteArrayView bytes) noexcept {
    try {
        const std::optional<QVariant> doc = CompactJson::parse(bytes);
        // Valid JSON with another root, such as an array or a number, is not a header.
        if (!doc || doc->typeId() != QMetaType::QVariantMap)
            return std::nullopt;
        QString reason;
        return build(doc->toMap(), &reason);
    } catch (...) {
        // Only allocation failure can get here; a header is never worth a crash.
        return std::nullopt;
    }
}

} // namespace dovrek
