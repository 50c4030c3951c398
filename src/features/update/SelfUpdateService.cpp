/*
 * Asks the backend which client version it offers and, once that offer is accepted, downloads the
 * installer, checks it, starts it and ends the process. A failed check reads as no offer, while a
 * failed download or verification removes the folder and is rethrown to the caller. The version
 * source, temporary folder, verifier and exit steps come from an environment whose gaps the
 * constructor fills. Order matters when applying: digest and verifier come before the launch, and
 * the exit comes last because by default it does not return.
 */
#include "SelfUpdateService.h"

#include "core/api/ApiClient.h"
#include "core/api/RecordReader.h"
#include "core/config/Config.h"
#include "core/config/Error.h"
#include "core/platform/AppInfo.h"
#include "core/platform/OrderlyExit.h"
#include "core/platform/Paths.h"
#include "core/platform/Process.h"
#include "features/downloads/DownloadManager.h"
#include "features/downloads/HeldFile.h"
#include "features/downloads/InstallText.h"
#include "features/downloads/InstallerFolder.h"
#include "features/downloads/Sha256.h"
#include "features/update/VersionTriple.h"
#include "shared/providers/StoreConnection.h"

#include <QDir>
#include <QFile>

#include <cstdlib>

namespace dovrek {

const QString SelfUpdateService::kInstallerName = QStringLiteral("dovrek-update.exe");

// Each missing hook is filled in by itself, so a test can replace the exit and keep the rest.
SelfUpdateService::SelfUpdateService(ApiClient *api, Environment environment, QObject *parent)
    : QObject(parent)
    , m_api(api)
    , m_env(std::move(environment)) {
    if (!m_env.ownVersion)
        m_env.ownVersion = &AppInfo::version;
    if (!m_env.tempDir)
        m_env.tempDir = &Paths::privateTempDir;
    if (!m_env.prepareExit)
        m_env.prepareExit = [] {
            return OrderlyExit::prepare(Config::instance().timings.selfUpdateExitWait);
        };
    if (!m_env.exit)
        m_env.exit = [](int code) {
            // Ends the process without running static destructors or atexit handlers; whatever
            // must finish first belongs in prepareExit.
            std::_Exit(code);
        };
    if (!m_env.verifier)
        m_env.verifier = InstallerVerifier::platformDefault();
}

QString SelfUpdateService::verificationDescription() const {
    return m_env.verifier->description();
}

QCoro::Task<std::optional<UpdateInfo>> SelfUpdateService::checkForUpdate() {
    ApiClient *api = m_api;
    // Copied before the await, so that nothing below reads a member once the service may be gone.
    const Environment env = m_env;
    try {
        const QString own = env.ownVersion();
        // Its outcome counts for the back-off like any background read's.
        const ApiResponse reply = co_await StoreConnection::watch(
            storeConnectionProvider(), api->get(QStringLiteral("/client/version")));
        const RecordReader record =
            RecordReader::of(reply.body, QStringLiteral("Client version record"));
        UpdateInfo info;
        info.version = record.string(u"version");
        info.forceUpdate = record.optionalBool(u"forceUpdate").value_or(false);
        // A forced offer passes whatever its version: with 1.4.0 running, an offered 1.4.0 yields
        // nothing unless forceUpdate is set.
        if (!VersionTriple::isNewer(info.version, own) && !info.forceUpdate)
            co_return std::nullopt;
        info.downloadUrl = record.string(u"downloadUrl");
        info.changelog = record.stringOrEmpty(u"changelog");
        info.checksumSha256 = record.optionalString(u"checksumSha256");
        co_return info;
    } catch (...) {
        // A failed check is no update; the next check asks again.
    }
    co_return std::nullopt;
}

QCoro::Task<> SelfUpdateService::applyUpdate(UpdateInfo info, ProgressCallback onProgress) {
    co_await applyUpdate(info.downloadUrl, std::move(onProgress), info.checksumSha256);
}

QCoro::Task<> SelfUpdateService::applyUpdate(QString downloadUrl, ProgressCallback onProgress,
                                             std::optional<QString> expectedChecksum) {
    ApiClient *api = m_api;
    const Environment env = m_env;
    // Capturing by reference is enough here, as the parameter lives in the coroutine's frame; the
    // download's callback below takes its own copy.
    const auto report = [&onProgress](double progress, const QString &status) {
        if (onProgress)
            onProgress(progress, status);
    };

    report(0.0, QStringLiteral("Downloading..."));
    const InstallerFolder folder = InstallerFolder::create(env.tempDir());
    const QString target = folder.filePath(kInstallerName);

    // Shared between this coroutine and the download's callback, which feeds it each chunk, so the
    // file need not be read again for the digest. Null when no digest was announced, which skips
    // the comparison below.
    auto hash = expectedChecksum ? std::make_shared<Sha256>() : nullptr;
    DownloadOptions options;
    if (hash)
        options.onData = [hash](QByteArrayView chunk) {
            hash->update(chunk);
        };
    options.onProgress = [onProgress](qint64 received, qint64 total) {
        // Without a known total there is no fraction to report. The download fills the first 0.95
        // of the bar: 50 of 200 MB gives 0.25 * 0.95 = 0.2375.
        if (total > 0 && onProgress)
            onProgress(double(received) / double(total) * 0.95,
                       InstallText::status(InstallPhase::Downloading, received));
    };

    // This installer runs with the user's rights and replaces the client: it
    // must be the one the backend announced, from the client's own publisher,
    // and stay that file until it has started.
    std::unique_ptr<HeldFile> held;
    try {
        co_await api->download(QUrl(downloadUrl, QUrl::StrictMode), target, std::move(options));
        // Taken before the verifier looks at the file, and declared outside the try so that it
        // lasts past the launch.
        held = std::make_unique<HeldFile>(target);
        if (hash && hash->hexDigest() != *expectedChecksum)
            throw Error(Error::Kind::Validation, DownloadManager::kChecksumMismatch);
        // A digest that differs has already thrown, so a non-null hash means here that it matched.
        env.verifier->verify(target, hash != nullptr);
#ifndef Q_OS_WIN
        QFile file(target);
        if (!file.setPermissions(file.permissions() | QFile::ExeOwner | QFile::ExeUser))
            throw Error(
                Error::Kind::File,
                QStringLiteral("Cannot make %1 executable: %2").arg(target, file.errorString()));
#endif
    } catch (...) {
        // Released before the folder is removed, as an open file can block its deletion on
        // Windows.
        held.reset();
        folder.remove();
        throw;
    }

    report(0.97, QStringLiteral("Launching installer..."));
    Process::startDetached(target, {QStringLiteral("/SILENT"), QStringLiteral("/NORESTART")},
                           QDir::currentPath());
    // The installer waits until no process runs the old executable; chat windows
    // run it too.
    co_await env.prepareExit();
    env.exit(0);
}

} // namespace dovrek
