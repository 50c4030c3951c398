/*
 * Type checks shared by the record parsers, so that a value of the wrong type raises an error
 * instead of turning into an empty string.
 */
#include "RecordReading.h"

namespace dovrek::onlinerecord {

Error invalid(const char *record, const QString &what) {
    return Error(Error::Kind::Validation,
                 QStringLiteral("Invalid %1: %2").arg(QLatin1String(record), what));
}

QString requiredString(const QJsonObject &json, QLatin1String key, const char *record) {
    const QJsonValue value = json.value(key);
    // A missing key reads as undefined and fails here just as null does; an empty string passes.
    if (!value.isString())
        throw invalid(record, QStringLiteral("\"%1\" must be a string").arg(key));
    return value.toString();
}

QString optionalString(const QJsonObject &json, QLatin1String key, const char *record) {
    const QJsonValue value = json.value(key);
    if (value.isString())
        return value.toString();
    if (value.isNull() || value.isUndefined())
        return {};
    throw invalid(record, QStringLiteral("\"%1\" must be a string or null").arg(key));
}

} // namespace dovrek::onlinerecord
