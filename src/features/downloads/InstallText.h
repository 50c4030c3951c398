#pragma once

#include "features/downloads/InstallPhase.h"

#include <QObject>
#include <QString>

namespace dovrek {

// The words of the install views, chosen from an install's phase (QML
// singleton `InstallText`). DownloadProgress::status is filled from here
// too, so the step texts exist once.
class InstallText : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The step's line under the progress bar; the downloading step adds the
    // megabytes received, one decimal, once they are counted (-1 before).
    // Empty for no install.
    Q_INVOKABLE static QString status(dovrek::InstallPhase::Phase phase, qint64 receivedBytes = -1);
};

} // namespace dovrek
