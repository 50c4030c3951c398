#pragma once

#include "core/db/InstalledApp.h"
#include "core/db/InstalledAppsCompanion.h"
#include "core/db/PendingDownload.h"

#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace dovrek {

// What one install or update of an application is asked to do, carried as
// one value from the view that starts it to the row it registers. Each
// caller makes it with the factory of the record it starts from, which
// applies that record's fallbacks (AppModel::installRequest on a detail
// page, LibraryItem::updateRequest on a library tile, updateOf here for the
// updates screen); nothing downstream fills in a missing field.
struct InstallRequest {
    Q_GADGET
    QML_VALUE_TYPE(installRequest)
    Q_PROPERTY(QString appId MEMBER appId CONSTANT)
    Q_PROPERTY(QString appName MEMBER appName CONSTANT)
    Q_PROPERTY(QString slug MEMBER slug CONSTANT)
    Q_PROPERTY(QString version MEMBER version CONSTANT)
    Q_PROPERTY(bool isUpdate MEMBER isUpdate CONSTANT)

public:
    QString appId;
    QString appName;
    QString slug;
    QString licenseKey;
    QString version;
    // The installer's SHA-256 as the catalogue gives it; none (or empty)
    // means the download is not verified.
    std::optional<QString> expectedChecksum = std::nullopt;
    // An update asks the store for its current record first; its digest
    // and version then stand for the ones given here.
    bool isUpdate = false;

    // The update of an installed row, as the updates screen and "update
    // all" start it: its latest version, else its version; no digest.
    static InstallRequest updateOf(const InstalledApp &row);
    // A download cut off earlier, continued as it was started.
    static InstallRequest resumeOf(const PendingDownload &download);

    // The digest to check the download against; none when it is absent or
    // empty.
    std::optional<QString> checksumToVerify() const;
    // The `installed_apps` row that registers the install.
    InstalledAppsCompanion registration(QString installedPath, QDateTime installedAt) const;
    // The `pending_downloads` row of the download under way, before the
    // server has named its validator.
    PendingDownload pendingDownload(QString url, QString folder, QString fileName,
                                    QDateTime startedAt) const;

    bool operator==(const InstallRequest &) const = default;
};

} // namespace dovrek

Q_DECLARE_METATYPE(dovrek::InstallRequest)
