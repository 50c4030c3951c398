#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace dovrek {

// Texts of the LAN chat's bubbles and avatars, for QML as the stateless
// singleton `LanFormat`.
class LanFormat : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    // The first character of a name in upper case; "" for an empty name.
    Q_INVOKABLE static QString avatarLetter(const QString &name);
    // "59:58 дотор устана": whole minutes and two-digit seconds left; "" once
    // the time has run out or when there is no deletion time (0).
    Q_INVOKABLE static QString countdownText(qint64 deleteAtMs, qint64 nowMs);
    // "1.2 MB / 20.0 MB" for a file being sent.
    Q_INVOKABLE static QString progressText(qint64 sent, qint64 size);
};

} // namespace dovrek
