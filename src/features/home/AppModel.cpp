/*
 * Turns backend JSON into AppModel values and derives what screens and the installer take from
 * them. Single answers pass through fromBody and lists through listFromJson, and both end in
 * fromJson, so a change to a field's reading applies to each route. Optional fields reach QML
 * through small accessors that wrap them in a QVariant.
 */
#include "AppModel.h"

#include "core/api/ApiClient.h"
#include "core/api/RecordReader.h"
#include "core/config/Error.h"

#include <cmath>

namespace dovrek {

namespace {

const QString kRecord = QStringLiteral("App record");

// A number, or text holding one; anything else (or text that is not a finite
// number) reads as 0.
double lenientNumber(const QJsonValue &v) {
    // The text " 4.50 " reads as 4.5 and "abc" as 0. Qt also parses "inf" and "nan" successfully,
    // which is why the result still goes through isfinite at the end.
    double value = 0;
    if (v.isDouble()) {
        value = v.toDouble();
    } else if (v.isString()) {
        bool ok = false;
        value = v.toString().trimmed().toDouble(&ok);
        if (!ok)
            return 0;
    }
    return std::isfinite(value) ? value : 0;
}

// Fields the client does not keep but whose type it still checks.
void checkUnusedFields(const RecordReader &record) {
    // The results are dropped on purpose: the calls matter only because the reader throws when a
    // type is wrong.
    record.optionalBool(u"hasFreeTrial");
    record.optionalInteger(u"trialDays");
    record.optionalString(u"downloadUrl");
    record.optionalString(u"status");
}

} // namespace

AppModel AppModel::fromJson(const QJsonObject &json) {
    const RecordReader record(json, kRecord);
    AppModel app;
    app.id = record.string(u"id");
    app.slug = record.string(u"slug");
    app.name = record.string(u"name");
    app.shortDescription = record.stringOrEmpty(u"shortDescription");
    app.longDescription = record.stringOrEmpty(u"longDescription");
    app.category = record.optionalString(u"category").value_or(QStringLiteral("utility"));
    app.iconUrl = record.optionalString(u"iconUrl");
    app.bannerUrl = record.optionalString(u"bannerUrl");
    app.screenshots = record.stringList(u"screenshots");
    // Price and rating are taken from the raw object instead of the reader, so a number sent as
    // text is accepted and a wrong type gives 0 rather than an exception.
    app.priceUsd = lenientNumber(json.value(QLatin1String("priceUsd")));
    app.version = record.optionalString(u"version");
    app.checksumSha256 = record.optionalString(u"checksumSha256");
    app.installCount = record.optionalInteger(u"installCount").value_or(0);
    app.ratingAvg = lenientNumber(json.value(QLatin1String("ratingAvg")));
    app.ratingCount = record.optionalInteger(u"ratingCount").value_or(0);
    app.tags = record.stringList(u"tags");
    app.developer = record.optionalObject(u"developer");
    checkUnusedFields(record);
    return app;
}

QList<AppModel> AppModel::listFromJson(const QJsonValue &list) {
    return readRecordList(list, QStringLiteral("App list"), &AppModel::fromJson);
}

AppModel AppModel::fromBody(const QJsonValue &body) {
    if (!body.isObject())
        throw Error(Error::Kind::Validation, QStringLiteral("The app record is not an object"));
    return fromJson(body.toObject());
}

QString AppModel::recordPath(const QString &slug) {
    return QStringLiteral("/apps/") + ApiClient::pathSegment(slug);
}

// The slug is taken by value because the coroutine may outlive the caller's string. Errors from
// the request and from fromBody both reach whoever awaits the task.
QCoro::Task<AppModel> AppModel::fetch(ApiClient *api, QString slug) {
    const ApiResponse reply = co_await api->get(recordPath(slug));
    co_return fromBody(reply.body);
}

QString priceLabel(double priceUsd) {
    if (priceUsd == 0)
        return QStringLiteral("Free");
    // 4.5 becomes "$4.50"; QString::number writes a dot whatever the system locale is.
    return QLatin1Char('$') + QString::number(priceUsd, 'f', 2);
}

QString AppModel::priceLabel() const {
    return dovrek::priceLabel(priceUsd);
}

QString AppModel::developerName() const {
    if (!developer)
        return {};
    // The developer object is kept as raw JSON, so the type of its name is checked here, at
    // reading time; a name that is not text counts as no name.
    const QJsonValue name = developer->value(QStringLiteral("displayName"));
    return name.isString() ? name.toString() : QString();
}

namespace {
QVariant optionalValue(const std::optional<QString> &value) {
    // A present but empty string stays a valid QVariant, so QML can still tell it from a missing
    // one.
    return value ? QVariant(*value) : QVariant();
}
} // namespace

QVariant AppModel::iconUrlValue() const {
    return optionalValue(iconUrl);
}

QVariant AppModel::bannerUrlValue() const {
    return optionalValue(bannerUrl);
}

InstallRequest AppModel::installRequest(const QString &licenseKey) const {
    InstallRequest request;
    request.appId = id;
    request.appName = name;
    request.slug = slug;
    request.licenseKey = licenseKey;
    request.version = version.value_or(QStringLiteral("1.0.0"));
    // Copied as an optional: an app without a digest yields a request without one, not one with an
    // empty string.
    request.expectedChecksum = checksumSha256;
    return request;
}

QVariant AppModel::versionValue() const {
    return optionalValue(version);
}

QVariant AppModel::checksumValue() const {
    return optionalValue(checksumSha256);
}

QVariant AppModel::developerValue() const {
    return developer ? QVariant(developer->toVariantMap()) : QVariant();
}

} // namespace dovrek
