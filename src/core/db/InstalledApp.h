#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace dovrek {

// One row of `installed_apps`: an application this client has installed.
struct InstalledApp {
    QString appId;
    QString appSlug;
    QString appName;
    QString version;
    QString installedPath;
    QString licenseKey;
    QDateTime installedAt; // whole seconds, local time
    bool hasUpdate = false;
    std::optional<QString> latestVersion;
    std::optional<QString> iconUrl;

    bool operator==(const InstalledApp &) const = default;
};

} // namespace dovrek
