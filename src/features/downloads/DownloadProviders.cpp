/*
 * Makes the process's download objects and wires them together. The notifier and the speed limit
 * both read the manager's cell while being built, so whichever is asked for first brings the
 * manager into being, and both work on that same one. Each object has the application object as
 * its parent.
 */
#include "DownloadProviders.h"

#include "DownloadManager.h"
#include "DownloadNotifier.h"
#include "DownloadSpeedLimit.h"
#include "core/config/Config.h"
#include "features/auth/ApiClientProvider.h"
#include "shared/providers/CoreProviders.h"
#include "shared/providers/ProcessCell.h"
#include "shared/providers/StoreConnection.h"

namespace dovrek {

DownloadManager *downloadManagerProvider() {
    return ProcessCell<DownloadManager>::read([] {
        return new DownloadManager(apiClientProvider(), appDatabaseProvider(),
                                   QCoreApplication::instance());
    });
}

DownloadNotifier *downloadNotifierProvider() {
    return ProcessCell<DownloadNotifier>::read([] {
        auto *notifier =
            new DownloadNotifier(downloadManagerProvider(), QCoreApplication::instance());
        // Set before the notifier is handed out, so no install can start through it without the
        // connection that lets a cut-off one pause.
        notifier->setConnection(storeConnectionProvider());
        return notifier;
    });
}

DownloadSpeedLimit *downloadSpeedLimitProvider() {
    return ProcessCell<DownloadSpeedLimit>::read([] {
        return new DownloadSpeedLimit(downloadManagerProvider()->bandwidth(),
                                      Config::instance().settingsFile,
                                      QCoreApplication::instance());
    });
}

} // namespace dovrek
