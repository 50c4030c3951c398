#pragma once

#include "DownloadJob.h"
#include "DownloadNotifier.h"
#include "InstallListener.h"
#include "InstallPhase.h"
#include "InstallText.h"

#include <QtQml/qqml.h>

class QQmlEngine;
class QJSEngine;

namespace dovrek {

// QML's singleton `Downloads`: the process-wide DownloadNotifier, so every
// screen follows the same installs.
struct DownloadsForeign {
    Q_GADGET
    QML_FOREIGN(dovrek::DownloadNotifier)
    QML_NAMED_ELEMENT(Downloads)
    QML_SINGLETON
public:
    static DownloadNotifier *create(QQmlEngine *, QJSEngine *);
};

// One running install, as an InstallListener's `job` gives it.
struct DownloadJobForeign {
    Q_GADGET
    QML_FOREIGN(dovrek::DownloadJob)
    QML_NAMED_ELEMENT(DownloadJob)
    QML_UNCREATABLE("Made by Downloads")
};

// `InstallListener { appId: app.id }`: the install of one application.
struct InstallListenerForeign {
    Q_GADGET
    QML_FOREIGN(dovrek::InstallListener)
    QML_NAMED_ELEMENT(InstallListener)
};

// The phases of an install (`InstallPhase.Downloading`, ...).
struct InstallPhaseForeign {
    Q_GADGET
    QML_FOREIGN(dovrek::InstallPhase)
    QML_NAMED_ELEMENT(InstallPhase)
    QML_UNCREATABLE("Only its values are used")
};

// The install views' words, chosen from the phase.
struct InstallTextForeign {
    Q_GADGET
    QML_FOREIGN(dovrek::InstallText)
    QML_NAMED_ELEMENT(InstallText)
    QML_SINGLETON
};

} // namespace dovrek
