/*
 * Turns the backend's licence JSON into LicenseModel values and shortens licence keys for display.
 * Reading is strict: each field goes through a RecordReader, and listFromJson applies fromJson to
 * the elements, so one malformed record fails the whole list.
 */
#include "LicenseModel.h"

#include "core/api/RecordReader.h"

#include <QStringList>

namespace dovrek {

LicenseModel LicenseModel::fromJson(const QJsonObject &json) {
    const RecordReader record(json, QStringLiteral("Licence record"));
    LicenseModel license;
    // The value is dropped; the read is here for its check, so a record without an id is refused.
    record.string(u"id");
    if (const std::optional<QJsonObject> app = record.optionalObject(u"app"))
        license.appId =
            RecordReader(*app, QStringLiteral("Licence record app")).stringOrEmpty(u"id");
    license.licenseKey = record.string(u"licenseKey");
    if (const std::optional<bool> active = record.optionalBool(u"isActive"))
        license.isActive = *active;
    // Also read only for its type; the expiry is not kept in the model.
    record.optionalString(u"expiresAt");
    return license;
}

QList<LicenseModel> LicenseModel::listFromJson(const QJsonValue &json) {
    return readRecordList(json, QStringLiteral("Licence list"), &LicenseModel::fromJson);
}

QString LicenseModel::maskedKey(const QString &key) {
    if (key.isEmpty() || key == QLatin1String("FREE"))
        return key;
    const QString hidden = QStringLiteral("****");
    const QStringList groups = key.split(QLatin1Char('-'));
    // "ABCDEFGH" becomes "ABCD****", but "ABCD" becomes "****": a key of four characters or fewer
    // would otherwise be shown whole.
    if (groups.size() == 1)
        return (key.size() > hidden.size() ? key.left(hidden.size()) : QString()) + hidden;
    QString shown = groups.first();
    for (qsizetype i = 1; i < groups.size(); ++i)
        shown += QLatin1Char('-') + hidden;
    return shown;
}

} // namespace dovrek
