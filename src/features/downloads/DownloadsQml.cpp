/*
 * Gives QML the notifier that the provider holds, rather than constructing another.
 */
#include "DownloadsQml.h"

#include "DownloadProviders.h"
#include "shared/providers/ProcessCell.h"

namespace dovrek {

DownloadNotifier *DownloadsForeign::create(QQmlEngine *, QJSEngine *) {
    return exposeToQml(downloadNotifierProvider());
}

} // namespace dovrek
