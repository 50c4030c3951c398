#include "AppModel.h"

#include "core/config/Error.h"

#include <QJsonArray>

#include <cmath>

namespace dovrek {

namespace {

[[noreturn]] void fail(const QString &key, const QString &expected) {
    throw Error(Error::Kind::Validation,
                QStringLiteral("App record: \"%1\" must be %2").arg(key, expected));
}

bool isMissing(const QJsonValue &v) {
    return v.isUndefined() || v.isNull();
}

bool isInteger(const QJsonValue &v) {
    // The JSON reader keeps numbers without a fraction as integers.
    return v.isDouble() && v.toVariant().typeId() == QMetaType::LongLong;
}

QString requiredString(const QJsonObject &json, const QString &key) {
    const QJsonValue v = json.value(key);
    if (!v.isString())
        fail(key, QStringLiteral("a string"));
    return v.toString();
}

std::optional<QString> optionalString(const QJsonObject &json, const QString &key) {
    const QJsonValue v = json.value(key);
    if (isMissing(v))
        return std::nullopt;
    if (!v.isString())
        fail(key, QStringLiteral("a string or null"));
    return v.toString();
}

qint64 optionalInteger(const QJsonObject &json, const QString &key) {
    const QJsonValue v = json.value(key);
    if (isMissing(v))
        return 0;
    if (!isInteger(v))
        fail(key, QStringLiteral("an integer or null"));
    return v.toInteger();
}

QStringList optionalStringList(const QJsonObject &json, const QString &key) {
    const QJsonValue v = json.value(key);
    if (isMissing(v))
        return {};
    if (!v.isArray())
        fail(key, QStringLiteral("a list of strings or null"));
    QStringList list;
    for (const QJsonValue &element : v.toArray()) {
        if (!element.isString())
            fail(key, QStringLiteral("a list of strings or null"));
        list.append(element.toString());
    }
    return list;
}

// A number, or text holding one; anything else (or text that is not a finite
// number) reads as 0.
double lenientNumber(const QJsonValue &v) {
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
void checkUnusedFields(const QJsonObject &json) {
    const QJsonValue trial = json.value(QStringLiteral("hasFreeTrial"));
    if (!isMissing(trial) && !trial.isBool())
        fail(QStringLiteral("hasFreeTrial"), QStringLiteral("a boolean or null"));
    optionalInteger(json, QStringLiteral("trialDays"));
    optionalString(json, QStringLiteral("downloadUrl"));
    optionalString(json, QStringLiteral("status"));
}

} // namespace

AppModel AppModel::fromJson(const QJsonObject &json) {
    AppModel app;
    app.id = requiredString(json, QStringLiteral("id"));
    app.slug = requiredString(json, QStringLiteral("slug"));
    app.name = requiredString(json, QStringLiteral("name"));
    app.shortDescription =
        optionalString(json, QStringLiteral("shortDescription")).value_or(QString());
    app.longDescription =
        optionalString(json, QStringLiteral("longDescription")).value_or(QString());
    app.category =
        optionalString(json, QStringLiteral("category")).value_or(QStringLiteral("utility"));
    app.iconUrl = optionalString(json, QStringLiteral("iconUrl"));
    app.bannerUrl = optionalString(json, QStringLiteral("bannerUrl"));
    app.screenshots = optionalStringList(json, QStringLiteral("screenshots"));
    app.priceUsd = lenientNumber(json.value(QStringLiteral("priceUsd")));
    app.version = optionalString(json, QStringLiteral("version"));
    app.checksumSha256 = optionalString(json, QStringLiteral("checksumSha256"));
    app.installCount = optionalInteger(json, QStringLiteral("installCount"));
    app.ratingAvg = lenientNumber(json.value(QStringLiteral("ratingAvg")));
    app.ratingCount = optionalInteger(json, QStringLiteral("ratingCount"));
    app.tags = optionalStringList(json, QStringLiteral("tags"));
    const QJsonValue developer = json.value(QStringLiteral("developer"));
    if (!isMissing(developer)) {
        if (!developer.isObject())
            fail(QStringLiteral("developer"), QStringLiteral("an object or null"));
        app.developer = developer.toObject();
    }
    checkUnusedFields(json);
    return app;
}

QString priceLabel(double priceUsd) {
    if (priceUsd == 0)
        return QStringLiteral("Free");
    return QLatin1Char('$') + QString::number(priceUsd, 'f', 2);
}

QString AppModel::priceLabel() const {
    return dovrek::priceLabel(priceUsd);
}

QString AppModel::developerName() const {
    if (!developer)
        return {};
    const QJsonValue name = developer->value(QStringLiteral("displayName"));
    return name.isString() ? name.toString() : QString();
}

namespace {
QVariant optionalValue(const std::optional<QString> &value) {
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
