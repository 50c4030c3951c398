#pragma once

#include <QObject>

namespace dovrek {

class ApiClient;
class AppDatabase;
class DownloadManager;
class DownloadNotifier;
class InstalledAppsProvider;
class SecureStorage;

// Owner of the process-wide state. Each object is created on its first use and
// lives until the process ends; creating one never touches the network, the
// keychain or the database file (those open at the first operation), so the
// first frame never waits on them.
class AppContext : public QObject {
    Q_OBJECT
public:
    static AppContext &instance();

    SecureStorage *secureStorage();         // secureStorageProvider
    ApiClient *apiClient();                 // apiClientProvider
    AppDatabase *appDatabase();             // appDatabaseProvider
    InstalledAppsProvider *installedApps(); // installedAppsProvider
    DownloadManager *downloadManager();     // downloadManagerProvider
    DownloadNotifier *downloadNotifier();   // downloadNotifierProvider

private:
    AppContext() = default;

    SecureStorage *m_secureStorage = nullptr;
    ApiClient *m_apiClient = nullptr;
    AppDatabase *m_appDatabase = nullptr;
    InstalledAppsProvider *m_installedApps = nullptr;
    DownloadManager *m_downloadManager = nullptr;
    DownloadNotifier *m_downloadNotifier = nullptr;
};

} // namespace dovrek
