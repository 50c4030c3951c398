#pragma once

#include "features/update/InstallerVerifier.h"
#include "features/update/UpdateInfo.h"

#include <QCoroTask>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace dovrek {

class ApiClient;

// The client updates itself: asks the backend which version is current, and
// applies an update by downloading the new installer, checking it, starting
// it silently and ending this process so the installer can replace it.
class SelfUpdateService : public QObject {
    Q_OBJECT
public:
    using ProgressCallback = std::function<void(double progress, const QString &status)>;

    // What the service needs of the platform; the defaults are the real ones.
    struct Environment {
        std::function<QString()> ownVersion; // the build's version
        std::function<QString()> tempDir;    // the user's temporary directory
        // Lets what must end first end: chat windows close, secure-store writes finish.
        std::function<QCoro::Task<>()> prepareExit;
        std::function<void(int code)> exit; // ends the process
        std::shared_ptr<const InstallerVerifier> verifier;
    };

    static const QString kInstallerName; // "dovrek-update.exe"

    explicit SelfUpdateService(ApiClient *api, Environment environment = {},
                               QObject *parent = nullptr);

    // The offered update, or none when there is none or anything fails. A
    // forced update is offered even when it is not newer.
    QCoro::Task<std::optional<UpdateInfo>> checkForUpdate();

    // Downloads the installer as "dovrek-update.exe" into a private folder of
    // its own in the temporary directory, verifies it (the digest when one is
    // given, and the platform's signature check), starts it with "/SILENT"
    // "/NORESTART", closes the chat windows, lets pending writes end (for a
    // bounded time) and ends the process with code 0. Fails with the error of
    // the download, the verification or the start; a rejected installer is
    // deleted with its folder.
    QCoro::Task<> applyUpdate(QString downloadUrl, ProgressCallback onProgress,
                              std::optional<QString> expectedChecksum = std::nullopt);
    // The same for an offer of checkForUpdate(), with its announced digest.
    QCoro::Task<> applyUpdate(UpdateInfo info, ProgressCallback onProgress);

    // What is verified before the installer runs, on this platform.
    QString verificationDescription() const;

private:
    ApiClient *m_api;
    Environment m_env;
};

} // namespace dovrek
