#pragma once

#include "core/db/ColumnValue.h"

#include <QDateTime>
#include <QString>

namespace dovrek {

// A partial row of `installed_apps`: every column absent or present.
struct InstalledAppsCompanion {
    ColumnValue<QString> appId;
    ColumnValue<QString> appSlug;
    ColumnValue<QString> appName;
    ColumnValue<QString> version;
    ColumnValue<QString> installedPath;
    ColumnValue<QString> licenseKey;
    ColumnValue<QDateTime> installedAt;
    ColumnValue<bool> hasUpdate;
    ColumnValue<QString> latestVersion;
    ColumnValue<QString> iconUrl;

    // The row written when an install is registered: the seven identifying
    // columns, the update flag cleared and no latest version; icon_url absent,
    // so a re-registration keeps it.
    static InstalledAppsCompanion registration(QString appId, QString appSlug, QString appName,
                                               QString version, QString installedPath,
                                               QString licenseKey, QDateTime installedAt);

    // Throws Error(Kind::Validation) naming the offending columns when the row
    // cannot be inserted.
    void validateForInsert() const;

    bool operator==(const InstalledAppsCompanion &) const = default;
};

} // namespace dovrek
