/*
 * Builds the row for a newly registered install and checks partial rows before they are inserted.
 * Both rest on the difference between an absent column, which is left alone, and one present as
 * null, which is written as NULL.
 */
#include "InstalledAppsCompanion.h"

#include "core/db/RowValidation.h"

namespace dovrek {

InstalledAppsCompanion InstalledAppsCompanion::registration(QString appId, QString appSlug,
                                                            QString appName, QString version,
                                                            QString installedPath,
                                                            QString licenseKey,
                                                            QDateTime installedAt) {
    InstalledAppsCompanion row;
    row.appId = std::move(appId);
    row.appSlug = std::move(appSlug);
    row.appName = std::move(appName);
    row.version = std::move(version);
    row.installedPath = std::move(installedPath);
    row.licenseKey = std::move(licenseKey);
    row.installedAt = std::move(installedAt);
    // Set outright rather than left absent, so registering over an existing row also clears its
    // flag.
    row.hasUpdate = false;
    // This makes the column present as null, which erases an earlier latest version; an absent
    // column would keep it.
    row.latestVersion = std::nullopt;
    return row;
}

void InstalledAppsCompanion::validateForInsert() const {
    RowValidation check(QStringLiteral("installed_apps"));
    check.requirePresent("app_id", appId);
    check.requirePresent("app_slug", appSlug);
    check.requirePresent("app_name", appName);
    check.requirePresent("version", version);
    check.requirePresent("installed_path", installedPath);
    check.requirePresent("license_key", licenseKey);
    check.requirePresent("installed_at", installedAt);
    check.requireNotNull("app_id", appId);
    check.requireNotNull("app_slug", appSlug);
    check.requireNotNull("app_name", appName);
    check.requireNotNull("version", version);
    check.requireNotNull("installed_path", installedPath);
    check.requireNotNull("license_key", licenseKey);
    check.requireNotNull("installed_at", installedAt);
    // Only an explicit null is refused, because the table supplies 0 when has_update is absent.
    check.requireNotNull("has_update", hasUpdate);
    check.throwIfInvalid();
}

} // namespace dovrek
