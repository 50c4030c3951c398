#include "InstallRequest.h"

namespace dovrek {

InstallRequest InstallRequest::updateOf(const InstalledApp &row) {
    InstallRequest request;
    request.appId = row.appId;
    request.appName = row.appName;
    request.slug = row.appSlug;
    request.licenseKey = row.licenseKey;
    request.version =
        row.latestVersion && !row.latestVersion->isEmpty() ? *row.latestVersion : row.version;
    request.isUpdate = true;
    return request;
}

InstallRequest InstallRequest::resumeOf(const PendingDownload &download) {
    InstallRequest request;
    request.appId = download.appId;
    request.appName = download.appName;
    request.slug = download.appSlug;
    request.licenseKey = download.licenseKey;
    request.version = download.version;
    request.expectedChecksum = download.checksumSha256;
    return request;
}

std::optional<QString> InstallRequest::checksumToVerify() const {
    if (!expectedChecksum || expectedChecksum->isEmpty())
        return std::nullopt;
    return expectedChecksum;
}

InstalledAppsCompanion InstallRequest::registration(QString installedPath,
                                                    QDateTime installedAt) const {
    return InstalledAppsCompanion::registration(appId, slug, appName, version,
                                                std::move(installedPath), licenseKey,
                                                std::move(installedAt));
}

PendingDownload InstallRequest::pendingDownload(QString url, QString folder, QString fileName,
                                                QDateTime startedAt) const {
    PendingDownload row;
    row.appId = appId;
    row.appSlug = slug;
    row.appName = appName;
    row.version = version;
    row.licenseKey = licenseKey;
    row.checksumSha256 = checksumToVerify();
    row.url = std::move(url);
    row.folder = std::move(folder);
    row.fileName = std::move(fileName);
    row.startedAt = std::move(startedAt);
    return row;
}

} // namespace dovrek
