/*
 * Creates the shared objects on demand and wires each to the ones it needs. A getter calls the
 * getters of its dependencies, so asking for the download notifier first also creates the manager,
 * API client, storage and database. The null checks take no lock, so the getters belong on one
 * thread.
 */
#include "AppContext.h"

#include "core/api/ApiClient.h"
#include "core/db/AppDatabase.h"
#include "core/storage/SecureStorage.h"
#include "features/downloads/DownloadManager.h"
#include "features/downloads/DownloadNotifier.h"
#include "shared/providers/InstalledAppsProvider.h"

namespace dovrek {

AppContext &AppContext::instance() {
    // Deliberately never destroyed: the process ends through exit paths that
    // skip clean-up ("Quit", self-update), and nothing waits to be saved.
    static auto *context = new AppContext;
    return *context;
}

SecureStorage *AppContext::secureStorage() {
    if (!m_secureStorage)
        m_secureStorage = new SecureStorage(this);
    return m_secureStorage;
}

ApiClient *AppContext::apiClient() {
    if (!m_apiClient)
        m_apiClient = new ApiClient(secureStorage(), Config::instance(), this);
    return m_apiClient;
}

AppDatabase *AppContext::appDatabase() {
    if (!m_appDatabase)
        m_appDatabase = new AppDatabase(this);
    return m_appDatabase;
}

InstalledAppsProvider *AppContext::installedApps() {
    if (!m_installedApps)
        m_installedApps = new InstalledAppsProvider(appDatabase(), this);
    return m_installedApps;
}

DownloadManager *AppContext::downloadManager() {
    // The member is set only after the constructor returns, so a constructor that asked AppContext
    // for its own object would recurse without end. Keep the dependencies free of cycles.
    if (!m_downloadManager)
        m_downloadManager = new DownloadManager(apiClient(), appDatabase(), this);
    return m_downloadManager;
}

DownloadNotifier *AppContext::downloadNotifier() {
    if (!m_downloadNotifier)
        m_downloadNotifier = new DownloadNotifier(downloadManager(), this);
    return m_downloadNotifier;
}

} // namespace dovrek
