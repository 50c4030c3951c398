/*
 * Carries a chat window's target through a command line and back. arguments() writes the flag and
 * the encoded JSON; fromArguments() undoes each layer in turn and answers nothing as soon as one
 * does not fit, so a caller gets a full target or none.
 */
#include "ChatWindowTarget.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace dovrek {

namespace {

const QString kChatFlag = QStringLiteral("--chat");

constexpr auto kEncoding = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

} // namespace

QStringList ChatWindowTarget::arguments() const {
    const QJsonObject json{{QStringLiteral("id"), friendId},
                           {QStringLiteral("name"), friendName},
                           {QStringLiteral("user"), userId}};
    return {kChatFlag, QString::fromLatin1(
                           QJsonDocument(json).toJson(QJsonDocument::Compact).toBase64(kEncoding))};
}

std::optional<ChatWindowTarget> ChatWindowTarget::fromArguments(const QStringList &args) {
    if (args.size() != 2 || args.at(0) != kChatFlag)
        return std::nullopt;
    // With the abort flag a character outside the alphabet fails the decoding; without it, such
    // characters would be skipped.
    const auto decoded = QByteArray::fromBase64Encoding(
        args.at(1).toLatin1(), kEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(*decoded, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject json = document.object();
    const QJsonValue id = json.value(QLatin1String("id"));
    const QJsonValue name = json.value(QLatin1String("name"));
    const QJsonValue user = json.value(QLatin1String("user"));
    // "user" may be absent and then becomes an empty userId, but a null or a number there is
    // refused, as it is for the other two.
    if (!id.isString() || !name.isString() || !(user.isString() || user.isUndefined()))
        return std::nullopt;
    return ChatWindowTarget{id.toString(), name.toString(), user.toString()};
}

} // namespace dovrek
