#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QString>

namespace dovrek {

// The store's record that the signed-in user owns one catalogue application.
struct LicenseModel {
    Q_GADGET
    Q_PROPERTY(QString appId MEMBER appId)
    Q_PROPERTY(QString licenseKey MEMBER licenseKey)
    Q_PROPERTY(bool isActive MEMBER isActive)

public:
    QString appId;      // "" when the backend names no application
    QString licenseKey; // "FREE" for free applications
    bool isActive = true;

    // Reads one element of GET /licenses. Strict: a required key missing or
    // any key of the wrong type throws Error(Kind::Validation).
    static LicenseModel fromJson(const QJsonObject &json);
    // Every element of the array, in order; one bad element fails the list.
    static QList<LicenseModel> listFromJson(const QJsonValue &json);
    // A key as screens show it: only its first "-" group, every other group
    // as "****", whatever the key's shape; a key without groups shows its
    // first four characters. "FREE" names no secret and stays as it is.
    static QString maskedKey(const QString &key);

    bool operator==(const LicenseModel &) const = default;
};

} // namespace dovrek

Q_DECLARE_METATYPE(dovrek::LicenseModel)
