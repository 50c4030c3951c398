#include "DownloadManager.h"

#include "core/api/ApiClient.h"
#include "core/api/BandwidthLimit.h"
#include "core/api/CancelToken.h"
#include "core/api/RecordReader.h"
#include "core/async/Detach.h"
#include "core/config/Config.h"
#include "core/config/Error.h"
#include "core/db/AppDatabase.h"
#include "core/platform/Paths.h"
#include "core/platform/Process.h"
#include "features/downloads/DownloadJob.h"
#include "features/downloads/HeldFile.h"
#include "features/downloads/InstallNames.h"
#include "features/downloads/InstallerFolder.h"
#include "features/downloads/InstallerTurn.h"
#include "features/downloads/Sha256.h"
#include "features/downloads/TransferRate.h"
#include "features/downloads/TurnLine.h"
#include "features/home/AppModel.h"

#include <QCoroTimer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>

namespace dovrek {

const QString DownloadManager::kChecksumMismatch =
    QStringLiteral("Checksum mismatch — download may be corrupted");

namespace {

// Progress of the download step: from 0.05 to 0.75 of the whole install.
constexpr double kDownloadStart = 0.05;
constexpr double kDownloadShare = 0.7;
// From here on the installer runs and the install can no longer be called off.
constexpr double kInstallerStart = DownloadJob::kInstallerStart;

void report(const DownloadManager::ProgressCallback &onProgress, InstallPhase::Phase phase,
            double progress) {
    if (onProgress)
        onProgress(DownloadProgress::at(phase, progress));
}

// Tries of one installer download: a download cut off by the network (or a
// server gone silent) resumes after Timings::downloadRetryDelay, this many
// times in all, so an outage of a minute or so costs no bytes.
constexpr int kDownloadAttempts = 20;

bool worthRetrying(const Error &error) {
    return error.kind() == Error::Kind::Connection || error.kind() == Error::Kind::Timeout;
}

// The digest of the whole file across resumed tries: the bytes already on
// disk are fed again at each try, so each try starts a fresh computation.
struct RunningDigest {
    std::unique_ptr<Sha256> sha = std::make_unique<Sha256>();
    void restart() { sha = std::make_unique<Sha256>(); }
};

QCoro::Task<> waitBeforeRetry(const std::shared_ptr<CancelToken> &cancel) {
    // In short steps, so that cancelling does not wait for the whole delay.
    const auto delay = Config::instance().timings.downloadRetryDelay;
    const auto step = std::chrono::milliseconds(100);
    for (auto waited = std::chrono::milliseconds(0); waited < delay; waited += step) {
        if (cancel && cancel->isCancelled())
            co_return;
        co_await QCoro::sleepFor(std::min(step, delay - waited));
    }
}

// Installer downloads run a few at a time (Config::parallelDownloads) while
// the one installer turn is held by another app, so every app is downloaded
// and checked by the time its turn comes.
TurnLine &downloadLine() {
    static TurnLine instance([] { return Config::instance().parallelDownloads; });
    return instance;
}

void throwIfCancelled(const std::shared_ptr<CancelToken> &cancel) {
    if (cancel && cancel->isCancelled())
        throw Error(Error::Kind::Cancelled, QStringLiteral("Install cancelled"));
}

struct DownloadTarget {
    QUrl url;
    std::optional<QString> filename;
};

DownloadTarget readDownloadTarget(const QJsonValue &body) {
    const RecordReader answer(body.toObject(), QStringLiteral("Download address"));
    return DownloadTarget{QUrl(answer.string(u"url"), QUrl::StrictMode),
                          answer.optionalString(u"filename")};
}

DownloadManager::StoreRecord readStoreRecord(const AppModel &app, const QString &appId) {
    if (app.id != appId)
        throw Error(Error::Kind::Validation,
                    QStringLiteral("The store's record is not the one of app %1").arg(appId));
    return DownloadManager::StoreRecord{app.checksumSha256, app.version};
}

// On Linux an installer is any executable file; the download arrives without
// the execute bit.
void makeExecutable(const QString &path) {
#ifndef Q_OS_WIN
    QFile file(path);
    if (!file.setPermissions(file.permissions() | QFile::ExeOwner | QFile::ExeUser))
        throw Error(Error::Kind::File,
                    QStringLiteral("Cannot make %1 executable: %2")
                        .arg(QDir::toNativeSeparators(path), file.errorString()));
#else
    Q_UNUSED(path);
#endif
}

QCoro::Task<std::optional<PendingDownload>> pendingDownload(AppDatabase *database, QString appId) {
    try {
        co_return co_await database->getPendingDownload(appId);
    } catch (const std::exception &) {
        // An unreadable record only costs the bytes it would have saved.
        co_return std::nullopt;
    }
}

QCoro::Task<> forgetPending(AppDatabase *database, QString appId) {
    try {
        co_await database->removePendingDownload(appId);
    } catch (const std::exception &) {
        // A row left behind names a folder that is swept after a day.
    }
}

// A download goes on whether or not it could be written down. A record
// without a validator cannot be continued: it is there so that the next
// start, or the next try of the app, removes what the download left.
QCoro::Task<> recordQuietly(AppDatabase *database, PendingDownload row) {
    try {
        co_await database->savePendingDownload(row);
    } catch (const std::exception &) {
    }
}

// One installer download, tried again after a cut by the network.
QCoro::Task<> downloadWithRetries(ApiClient *api, QUrl url, QString path, DownloadOptions options,
                                  std::shared_ptr<RunningDigest> hash,
                                  std::shared_ptr<CancelToken> cancel) {
    for (int attempt = 1;; ++attempt) {
        if (hash)
            hash->restart();
        try {
            co_await api->download(url, path, options);
            co_return;
        } catch (const Error &e) {
            if (!worthRetrying(e) || attempt >= kDownloadAttempts)
                throw;
        }
        co_await waitBeforeRetry(cancel);
        throwIfCancelled(cancel);
    }
}

} // namespace

DownloadManager::DownloadManager(ApiClient *api, AppDatabase *database, QObject *parent)
    : QObject(parent)
    , m_api(api)
    , m_database(database)
    , m_bandwidth(std::make_shared<BandwidthLimit>(Config::instance().downloadLimit)) {}

std::optional<DownloadProgress> DownloadManager::downloadReport(qint64 received, qint64 total) {
    if (total <= 0)
        return std::nullopt;
    return DownloadProgress::at(InstallPhase::Downloading,
                                double(received) / double(total) * kDownloadShare + kDownloadStart,
                                received);
}

bool DownloadManager::installerSucceeded(int exitCode) {
    return exitCode == 0 || exitCode == 3010 || exitCode == 1641;
}

QString DownloadManager::installDirectory(const QString &appSupportDir, const QString &slug) {
    return Paths::join({appSupportDir, QStringLiteral("apps"), slug});
}

QCoro::Task<> DownloadManager::downloadAndInstall(InstallRequest request,
                                                  ProgressCallback onProgress,
                                                  std::shared_ptr<CancelToken> cancel) {
    ApiClient *api = m_api;
    AppDatabase *database = m_database;
    const std::shared_ptr<BandwidthLimit> bandwidth = m_bandwidth;
    const QString appId = request.appId;
    const QString slug = request.slug;

    report(onProgress, InstallPhase::Fetching, 0.0);
    // The slug names a directory and maybe the installer file: refuse it
    // before anything is asked or written.
    InstallNames::checkSlug(slug);
    throwIfCancelled(cancel);

    const ApiResponse reply =
        co_await api->get(QStringLiteral("/downloads/%1/url").arg(ApiClient::pathSegment(appId)));
    const DownloadTarget target = readDownloadTarget(reply.body);
    const QString fileName = InstallNames::installerFileName(target.filename, slug);
    throwIfCancelled(cancel);

    report(onProgress, InstallPhase::Downloading, kDownloadStart);
    const QString tempDir = Paths::privateTempDir();
    const std::optional<QString> checksum = request.checksumToVerify();
    const bool verify = checksum.has_value();
    // A download of this app cut off earlier (the client closed or crashed)
    // continues where it stopped when it is still the same file.
    std::optional<InstallerFolder> keptFolder;
    auto resumeState = std::make_shared<DownloadResume>();
    if (const std::optional<PendingDownload> kept = co_await pendingDownload(database, appId)) {
        keptFolder = InstallerFolder::adopt(tempDir, kept->folder);
        const bool same = kept->url == target.url.toString() && kept->fileName == fileName &&
                          kept->checksumSha256 == checksum && !kept->validator.isEmpty();
        if (keptFolder && !same) {
            keptFolder->remove();
            keptFolder.reset();
        }
        if (keptFolder) {
            resumeState->validator = kept->validator.toLatin1();
            resumeState->total = kept->totalBytes;
        }
    }
    const bool continuing = keptFolder.has_value();
    const InstallerFolder folder = continuing ? *keptFolder : InstallerFolder::create(tempDir);
    const QString installerPath = folder.filePath(fileName);
    // The digest is computed while the bytes arrive: no second pass over the file.
    auto hash = verify ? std::make_shared<RunningDigest>() : nullptr;
    auto rate = std::make_shared<TransferRate>();
    DownloadOptions options;
    options.cancel = cancel;
    options.resume = true;
    options.resumeState = resumeState;
    options.bandwidth = bandwidth;
    if (hash) {
        options.onData = [hash](QByteArrayView chunk) {
            hash->sha->update(chunk);
        };
        options.onRestart = [hash] {
            hash->restart();
        };
    }
    options.onProgress = [onProgress, rate](qint64 received, qint64 total) {
        std::optional<DownloadProgress> progress = downloadReport(received, total);
        if (!progress || !onProgress)
            return;
        rate->sample(received);
        progress->bytesPerSecond = rate->bytesPerSecond();
        progress->secondsLeft = rate->secondsLeft(total);
        onProgress(*progress);
    };
    // Recorded as soon as its folder exists, and again once the server has
    // named the file: from then on a client closed or killed mid-download
    // can ask for the rest, or finds what to remove.
    const PendingDownload record = request.pendingDownload(target.url.toString(), folder.path(),
                                                           fileName, QDateTime::currentDateTime());
    if (!continuing)
        co_await recordQuietly(database, record);
    options.onValidator = [database, record](const QByteArray &validator, qint64 total) {
        PendingDownload row = record;
        row.validator = QString::fromLatin1(validator);
        row.totalBytes = total;
        detach(recordQuietly(database, row), "download record");
    };

    // From its check to its end the installer stays as it was checked; one
    // that fails the download or the check is removed with its folder.
    std::unique_ptr<HeldFile> held;
    TurnLine::Turn download(downloadLine());
    InstallerTurn turn;
    std::exception_ptr failure;
    bool keepPart = false;
    try {
        if (downloadLine().full()) {
            report(onProgress, InstallPhase::Queued, kDownloadStart);
            co_await download.take(cancel);
            report(onProgress, InstallPhase::Downloading, kDownloadStart);
        } else {
            co_await download.take(cancel);
        }
        // A continued download whose whole file does not match its digest may
        // hold bytes spoilt by the crash that cut it off: fetched whole once.
        for (bool fresh = !continuing;; fresh = true) {
            co_await downloadWithRetries(api, target.url, installerPath, options, hash, cancel);
            held = std::make_unique<HeldFile>(installerPath);
            if (verify) {
                report(onProgress, InstallPhase::Verifying, 0.78);
                // Compared as text, exactly: an upper-case digest does not match.
                if (hash->sha->hexDigest() != *checksum) {
                    if (fresh)
                        throw Error(Error::Kind::Validation, kChecksumMismatch);
                    held.reset();
                    QFile::remove(installerPath);
                    *resumeState = {};
                    continue;
                }
            }
            break;
        }
        download.give();
        throwIfCancelled(cancel);
        // Another installer of this client may be running: wait for it.
        if (InstallerTurn::busy())
            report(onProgress, InstallPhase::WaitingForTurn, 0.8);
        co_await turn.take(cancel);
        throwIfCancelled(cancel);
    } catch (const Error &e) {
        failure = std::current_exception();
        // Cut off by the network for good, or paused: what came is kept for
        // a later try, when the server named the file so that it can be
        // continued.
        const bool paused = e.kind() == Error::Kind::Cancelled && cancel && cancel->keepsWhatCame();
        keepPart = (worthRetrying(e) || paused) && !held && !resumeState->validator.isEmpty();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        held.reset();
        if (!keepPart) {
            folder.remove();
            co_await forgetPending(database, appId);
        }
        std::rethrow_exception(failure);
    }
    // Downloaded and checked: nothing is left to continue.
    co_await forgetPending(database, appId);
    makeExecutable(installerPath);

    const QString appSupport = Paths::appSupportDir();
    if (appSupport.isEmpty())
        throw Error(Error::Kind::File,
                    QStringLiteral("The application-support directory cannot be found"));
    const QString installDir = installDirectory(appSupport, slug);

    // The application is registered only once its installer has succeeded:
    // a failed or refused installer leaves the database as it was.
    report(onProgress, InstallPhase::Installing, kInstallerStart);
    const QStringList arguments{QStringLiteral("/SILENT"), QStringLiteral("/NORESTART"),
                                QStringLiteral("/DIR=") + installDir};
    const int exitCode = co_await Process::run(installerPath, arguments, QDir::currentPath());
    held.reset();
    if (!installerSucceeded(exitCode))
        throw Error(Error::Kind::Process,
                    QStringLiteral("The installer of %1 failed (exit code %2)")
                        .arg(request.appName, QString::number(exitCode)));

    report(onProgress, InstallPhase::Registering, 0.95);
    const InstalledAppsCompanion row =
        request.registration(installDir, QDateTime::currentDateTime());
    co_await database->upsertApp(row);
    report(onProgress, InstallPhase::Done, 1.0);
}

QCoro::Task<DownloadManager::StoreRecord> DownloadManager::currentRecord(QString appId,
                                                                         QString slug) {
    ApiClient *api = m_api;
    co_return readStoreRecord(co_await AppModel::fetch(api, slug), appId);
}

QCoro::Task<> DownloadManager::uninstall(QString appId, QString installedPath) {
    AppDatabase *database = m_database;
    const QString uninstaller = Paths::join(installedPath, QStringLiteral("uninstall.exe"));
    // Run from the client's own directory: a process whose working directory
    // is the install directory would keep Windows from removing it.
    if (QFileInfo::exists(uninstaller)) {
        InstallerTurn turn;
        co_await turn.take();
        const QStringList arguments{QStringLiteral("/SILENT")};
        co_await Process::run(uninstaller, arguments);
    }
    co_await database->removeApp(appId);
}

} // namespace dovrek
