/*
 * Turns the backend's licence JSON into LicenseModel values and shortens keys for display. Parsing
 * is all or nothing: listFromJson() passes each element to fromJson(), and the first bad field
 * throws out of both, so no partial list is returned. The functions share no state.
 */
#include "LicenseModel.h"

#include "core/config/Error.h"

#include <QStringList>

namespace dovrek {

namespace {

Error invalid(const QString &what) {
    return Error(Error::Kind::Validation, QStringLiteral("Invalid licence: %1").arg(what));
}

} // namespace

LicenseModel LicenseModel::fromJson(const QJsonObject &json) {
    LicenseModel license;

    // Required but only checked: the model does not keep the id.
    if (!json.value(QLatin1String("id")).isString())
        throw invalid(QStringLiteral("\"id\" must be a string"));

    const QJsonValue app = json.value(QLatin1String("app"));
    // {"app": {"id": "a1"}} gives appId "a1"; a missing or null app, or one without an id, leaves
    // it empty.
    if (app.isObject()) {
        const QJsonValue id = app.toObject().value(QLatin1String("id"));
        if (id.isString())
            license.appId = id.toString();
        else if (!id.isNull() && !id.isUndefined())
            throw invalid(QStringLiteral("\"app.id\" must be a string or null"));
    } else if (!app.isNull() && !app.isUndefined()) {
        throw invalid(QStringLiteral("\"app\" must be an object or null"));
    }

    const QJsonValue key = json.value(QLatin1String("licenseKey"));
    if (!key.isString())
        throw invalid(QStringLiteral("\"licenseKey\" must be a string"));
    license.licenseKey = key.toString();

    // Absent or null keeps the model's default, true.
    const QJsonValue active = json.value(QLatin1String("isActive"));
    if (active.isBool())
        license.isActive = active.toBool();
    else if (!active.isNull() && !active.isUndefined())
        throw invalid(QStringLiteral("\"isActive\" must be a boolean or null"));

    // Only the type is checked; the date is neither parsed nor stored.
    const QJsonValue expires = json.value(QLatin1String("expiresAt"));
    if (!expires.isString() && !expires.isNull() && !expires.isUndefined())
        throw invalid(QStringLiteral("\"expiresAt\" must be a string or null"));

    return license;
}

QList<LicenseModel> LicenseModel::listFromJson(const QJsonValue &json) {
    // Null is refused too, while an empty array gives an empty list.
    if (!json.isArray())
        throw invalid(QStringLiteral("the licence list is not an array"));
    QList<LicenseModel> out;
    const QJsonArray array = json.toArray();
    out.reserve(array.size());
    for (const QJsonValue &element : array) {
        if (!element.isObject())
            throw invalid(QStringLiteral("a licence is not an object"));
        out.append(fromJson(element.toObject()));
    }
    return out;
}

QString LicenseModel::maskedKey(const QString &key) {
    if (key.isEmpty() || key == QLatin1String("FREE"))
        return key;
    const QString hidden = QStringLiteral("****");
    const QStringList groups = key.split(QLatin1Char('-'));
    // "abcdef" shows as "abcd****", but a key of four characters or fewer as "****" alone, since
    // its first four would reveal all of it.
    if (groups.size() == 1)
        return (key.size() > hidden.size() ? key.left(hidden.size()) : QString()) + hidden;
    QString shown = groups.first();
    // "AB12-CD34-EF56" becomes "AB12-****-****"; the mask has a fixed width, so the hidden groups'
    // lengths do not show.
    for (qsizetype i = 1; i < groups.size(); ++i)
        shown += QLatin1Char('-') + hidden;
    return shown;
}

} // namespace dovrek
