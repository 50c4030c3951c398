/*
 * Builds the manager and the notifier on first read, with the application object as their parent.
 * Reading the notifier first also creates the manager, because the notifier needs it to run
 * installs.
 */
#include "DownloadProviders.h"

#include "DownloadManager.h"
#include "DownloadNotifier.h"
#include "features/auth/ApiClientProvider.h"
#include "shared/providers/CoreProviders.h"
#include "shared/providers/ProcessCell.h"

namespace dovrek {

DownloadManager *downloadManagerProvider() {
    return ProcessCell<DownloadManager>::read([] {
        return new DownloadManager(apiClientProvider(), appDatabaseProvider(),
                                   QCoreApplication::instance());
    });
}

DownloadNotifier *downloadNotifierProvider() {
    return ProcessCell<DownloadNotifier>::read([] {
        return new DownloadNotifier(downloadManagerProvider(), QCoreApplication::instance());
    });
}

} // namespace dovrek
