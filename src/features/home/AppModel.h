#pragma once

#include "shared/providers/InstallRequest.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace dovrek {

class ApiClient;

// One application offered by the store, as the backend describes it.
// Immutable; built only by fromJson. QML reads the optional fields as
// undefined when they are none.
class AppModel {
    Q_GADGET
    QML_VALUE_TYPE(appModel)
    Q_PROPERTY(QString id MEMBER id CONSTANT)
    Q_PROPERTY(QString slug MEMBER slug CONSTANT)
    Q_PROPERTY(QString name MEMBER name CONSTANT)
    Q_PROPERTY(QString shortDescription MEMBER shortDescription CONSTANT)
    Q_PROPERTY(QString longDescription MEMBER longDescription CONSTANT)
    Q_PROPERTY(QString category MEMBER category CONSTANT)
    Q_PROPERTY(QVariant iconUrl READ iconUrlValue CONSTANT)
    Q_PROPERTY(QVariant bannerUrl READ bannerUrlValue CONSTANT)
    Q_PROPERTY(QStringList screenshots MEMBER screenshots CONSTANT)
    Q_PROPERTY(double priceUsd MEMBER priceUsd CONSTANT)
    Q_PROPERTY(QVariant version READ versionValue CONSTANT)
    Q_PROPERTY(QVariant checksumSha256 READ checksumValue CONSTANT)
    Q_PROPERTY(qint64 installCount MEMBER installCount CONSTANT)
    Q_PROPERTY(double ratingAvg MEMBER ratingAvg CONSTANT)
    Q_PROPERTY(qint64 ratingCount MEMBER ratingCount CONSTANT)
    Q_PROPERTY(QStringList tags MEMBER tags CONSTANT)
    Q_PROPERTY(QVariant developer READ developerValue CONSTANT)
    Q_PROPERTY(QString developerName READ developerName CONSTANT)
    Q_PROPERTY(bool isFree READ isFree CONSTANT)
    Q_PROPERTY(QString priceLabel READ priceLabel CONSTANT)
public:
    QString id;
    QString slug;
    QString name;
    QString shortDescription;
    QString longDescription;
    QString category = QStringLiteral("utility");
    std::optional<QString> iconUrl;
    std::optional<QString> bannerUrl;
    QStringList screenshots;
    double priceUsd = 0;
    std::optional<QString> version;
    std::optional<QString> checksumSha256;
    qint64 installCount = 0;
    double ratingAvg = 0;
    qint64 ratingCount = 0;
    QStringList tags;
    std::optional<QJsonObject> developer;

    // Reads one backend record. Throws dovrek::Error (kind Validation) naming
    // the offending key when a field has the wrong type or a required one is
    // missing.
    // This is the one reading of the record: the catalogue, the installer
    // and the update check all take their fields from here.
    static AppModel fromJson(const QJsonObject &json);
    // A list of records; one malformed record fails the whole list.
    static QList<AppModel> listFromJson(const QJsonValue &list);
    // A whole answer of GET /apps/{slug}, which must be an object.
    static AppModel fromBody(const QJsonValue &body);
    // The backend path of one application's record.
    static QString recordPath(const QString &slug);
    // GET /apps/{slug}, read by fromBody.
    static QCoro::Task<AppModel> fetch(ApiClient *api, QString slug);

    bool isFree() const { return priceUsd == 0; }
    // "Free", or "$" and the price with two decimals.
    QString priceLabel() const;
    // The developer's "displayName"; empty without a developer or a name.
    QString developerName() const;
    // The install (or update) of this application with the given licence
    // key: its version, "1.0.0" when it has none, checked against its digest.
    Q_INVOKABLE dovrek::InstallRequest installRequest(const QString &licenseKey) const;

    bool operator==(const AppModel &other) const = default;

private:
    QVariant iconUrlValue() const;
    QVariant bannerUrlValue() const;
    QVariant versionValue() const;
    QVariant checksumValue() const;
    QVariant developerValue() const;
};

// "Free" for 0, else "$" and the price with exactly two decimals.
QString priceLabel(double priceUsd);

} // namespace dovrek

Q_DECLARE_METATYPE(dovrek::AppModel)
