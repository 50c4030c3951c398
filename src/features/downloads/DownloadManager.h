#pragma once

#include "features/downloads/DownloadProgress.h"
#include "shared/providers/InstallRequest.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace dovrek {

class ApiClient;
class AppDatabase;
class BandwidthLimit;
class CancelToken;

// Turns a catalogue application into an installed one: asks the backend for
// the installer's address, downloads it into a private folder of its own in
// the temporary directory (hashing it on the way when a digest is known),
// runs the installer silently and, once it has succeeded, registers the
// application in the local database. Installers and uninstallers run one at
// a time in the whole client (InstallerTurn). Keeps no state between calls;
// every failure is thrown as dovrek::Error. The client and the database must
// outlive the operations started here.
class DownloadManager : public QObject {
    Q_OBJECT
public:
    using ProgressCallback = std::function<void(const DownloadProgress &)>;

    static const QString kChecksumMismatch;

    DownloadManager(ApiClient *api, AppDatabase *database, QObject *parent = nullptr);

    // What an update needs of the store's current record of an application.
    struct StoreRecord {
        std::optional<QString> checksumSha256;
        std::optional<QString> version;
    };

    // Completes once the installer has ended with success and the
    // application is registered; an installer that fails (any exit code but
    // 0, 1641 or 3010) fails the install with kind Process and registers
    // nothing. `cancel` stops the install until its installer starts: the
    // download ends, its file is removed, nothing is registered (an error of
    // kind Cancelled).
    QCoro::Task<> downloadAndInstall(InstallRequest request, ProgressCallback onProgress,
                                     std::shared_ptr<CancelToken> cancel = {});

    // GET /apps/{slug}: the digest and version the store offers now. Throws
    // when the record is malformed or is another application's.
    QCoro::Task<StoreRecord> currentRecord(QString appId, QString slug);

    // Runs "uninstall.exe /SILENT" in the install directory when there is
    // one, waits for it, then removes the application's row. The directory
    // itself is left alone.
    QCoro::Task<> uninstall(QString appId, QString installedPath);

    // The report for a download progress event: the share of the whole
    // install (0.05 to 0.75) and the megabytes received; none when the
    // server announced no size.
    static std::optional<DownloadProgress> downloadReport(qint64 received, qint64 total);

    // What an installer's exit code means: 0 is success, and so are Windows
    // Installer's "done, restart to finish" codes (3010, and 1641 when it
    // has started the restart itself).
    static bool installerSucceeded(int exitCode);

    // Where an application with this slug is installed.
    static QString installDirectory(const QString &appSupportDir, const QString &slug);

    // The limit every download of this manager shares, from
    // Config::downloadLimit at first; a new rate applies at once, also to
    // the downloads under way.
    std::shared_ptr<BandwidthLimit> bandwidth() const { return m_bandwidth; }

private:
    ApiClient *m_api;
    AppDatabase *m_database;
    std::shared_ptr<BandwidthLimit> m_bandwidth;
};

} // namespace dovrek
