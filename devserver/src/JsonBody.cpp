/*
 * Turns a raw request body into a JSON object and hands out its fields with strict types, turning
 * each mismatch into a bad-request ApiError. parse() comes first and guarantees an object; the
 * readers then look up one key at a time. The required readers call the optional ones and refuse
 * an empty result, so type and range rules live in the optional readers alone.
 */
#include "JsonBody.h"

#include "ApiError.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <cmath>

namespace dovrek::devserver {

namespace {

// Largest integer a JSON number (a double) holds exactly.
constexpr double kExactIntegerLimit = 9007199254740992.0;

} // namespace

JsonBody JsonBody::parse(const std::string &body, bool emptyAllowed) {
    const QByteArray bytes = QByteArray::fromStdString(body);
    // A body of blanks or line breaks counts as empty too. This runs before the parser, which
    // would report an empty text as malformed.
    if (bytes.trimmed().isEmpty()) {
        if (emptyAllowed)
            return JsonBody(QJsonObject{});
        throw ApiError::badRequest(QStringLiteral("The request body must be a JSON object"));
    }
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        throw ApiError::badRequest(QStringLiteral("Malformed JSON at offset %1: %2")
                                       .arg(error.offset)
                                       .arg(error.errorString()));
    if (!doc.isObject())
        throw ApiError::badRequest(QStringLiteral("The request body must be a JSON object"));
    return JsonBody(doc.object());
}

// A key holding null counts as absent, in line with the optional readers.
bool JsonBody::has(const QString &key) const {
    return m_object.contains(key) && !m_object.value(key).isNull();
}

QString JsonBody::requiredString(const QString &key, qsizetype maxLength) const {
    const auto value = optionalString(key, maxLength);
    if (!value)
        throw ApiError::badRequest(
            QStringLiteral("\"%1\" is required and must be a string").arg(key));
    return *value;
}

std::optional<QString> JsonBody::optionalString(const QString &key, qsizetype maxLength) const {
    const QJsonValue value = m_object.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isString())
        throw ApiError::badRequest(QStringLiteral("\"%1\" must be a string").arg(key));
    // An empty string passes, also through requiredString(). The length counts UTF-16 units, so an
    // emoji outside the basic plane counts as two.
    const QString text = value.toString();
    if (text.size() > maxLength)
        throw ApiError::badRequest(
            QStringLiteral("\"%1\" is longer than %2 characters").arg(key).arg(maxLength));
    return text;
}

qint64 JsonBody::requiredInteger(const QString &key, qint64 min, qint64 max) const {
    const auto value = optionalInteger(key, min, max);
    if (!value)
        throw ApiError::badRequest(
            QStringLiteral("\"%1\" is required and must be an integer").arg(key));
    return *value;
}

std::optional<qint64> JsonBody::optionalInteger(const QString &key, qint64 min, qint64 max) const {
    const QJsonValue value = m_object.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    const double number = value.toDouble();
    if (!value.isDouble() || std::trunc(number) != number || std::fabs(number) > kExactIntegerLimit)
        throw ApiError::badRequest(QStringLiteral("\"%1\" must be an integer").arg(key));
    const auto integer = static_cast<qint64>(number);
    if (integer < min || integer > max)
        throw ApiError::badRequest(
            QStringLiteral("\"%1\" must be between %2 and %3").arg(key).arg(min).arg(max));
    return integer;
}

std::optional<bool> JsonBody::optionalBool(const QString &key) const {
    const QJsonValue value = m_object.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isBool())
        throw ApiError::badRequest(QStringLiteral("\"%1\" must be true or false").arg(key));
    return value.toBool();
}

} // namespace dovrek::devserver
