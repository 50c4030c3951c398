#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace dovrek {

// Texts of the profile page and the user card.
class ProfileText : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    // A licence key as the page shows it (LicenseModel::maskedKey).
    Q_INVOKABLE static QString mask(const QString &key);
    // The avatar's letter: the first character of `name` in upper case, "?"
    // for an empty name.
    Q_INVOKABLE static QString avatarLetter(const QString &name);
};

} // namespace dovrek
