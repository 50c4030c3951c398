#pragma once

#include "features/downloads/DownloadJob.h"
#include "features/downloads/DownloadNotifier.h"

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

// One running install, as `Downloads.job(appId)` gives it.
struct DownloadJobForeign {
    Q_GADGET
    QML_FOREIGN(dovrek::DownloadJob)
    QML_NAMED_ELEMENT(DownloadJob)
    QML_UNCREATABLE("Made by Downloads")
};

} // namespace dovrek
