#pragma once

#include "core/db/InstalledApp.h"
#include "features/purchase/LicenseModel.h"
#include "shared/providers/AsyncCell.h"
#include "shared/providers/InstallRequest.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

class QQmlEngine;
class QJSEngine;

namespace dovrek {

class DownloadNotifier;
class InstalledAppsProvider;
class UpdateHolds;

// What an application's action button offers, first match wins: the
// progress of a running install; "Шинэчлэх" for a row with an update;
// "Нээх"/"Устгах" for an installed row; and for an application that is not
// installed a spinner while the licences load, "Суулгах" when it is free or
// the user holds an active licence for it, "Дахин оролдох" when the licences
// failed to load (offering to buy could charge for an app the user owns),
// else the buy button.
struct ActionChoice {
    enum class Kind { Progress, Update, Open, Loading, Install, Retry, Buy };
    Kind kind = Kind::Buy;
    QString licenseKey; // for Update and Install

    static ActionChoice choose(bool installRunning, const std::optional<InstalledApp> &row,
                               AsyncCell::Status licensesStatus,
                               const QList<LicenseModel> &licenses, const QString &appId,
                               bool free);
    static QString kindName(Kind kind);
};

// One entry of the library: an installed row, or a licence of an
// application that is not installed here.
struct LibraryItem {
    QString appId;
    QString name;
    std::optional<QString> slug;
    std::optional<QString> version;
    std::optional<QString> installedPath;
    QString licenseKey;
    bool hasUpdate = false;
    std::optional<QString> latestVersion;
    bool isInstalled = false;
    // The mark of an update the user skipped or paused; empty when none.
    QString heldMark;

    static LibraryItem fromInstalled(const InstalledApp &row);
    static LibraryItem fromLicense(const LicenseModel &license);
    // The rows in their order, then the licences of applications not among
    // them, in the licence list's order.
    static QList<LibraryItem> merge(const QList<InstalledApp> &rows,
                                    const QList<LicenseModel> &licenses);
    // The update its tile starts: the slug, else the id; the latest version,
    // else the version, else "1.0.0"; no digest.
    InstallRequest updateRequest() const;
    // The fields for QML, with "updateRequest" when it has an update.
    QVariantMap toVariant() const;
};

// The install side of the store for the views (QML singleton `Installs`):
// the action button's choice, the library's entries, the rows with updates,
// and the actions that open and uninstall applications. `revision` moves on
// every change of what these depend on (installed rows, licences, running
// installs), so bindings that read it are evaluated again.
class InstallActions : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Installs)
    QML_SINGLETON
    Q_PROPERTY(int revision READ revision NOTIFY changed)
    Q_PROPERTY(dovrek::AsyncCell *installed READ installedCell CONSTANT)
    Q_PROPERTY(dovrek::AsyncCell *licenses READ licensesCell CONSTANT)
    Q_PROPERTY(int updateCount READ updateCount NOTIFY changed)
    // A row with an update is not installing yet: "update all" has
    // something to start.
    Q_PROPERTY(bool canUpdateAll READ canUpdateAll NOTIFY changed)

public:
    struct Services {
        DownloadNotifier *downloads = nullptr;
        InstalledAppsProvider *installed = nullptr;
        AsyncCell *licensesCell = nullptr;
        std::function<QList<LicenseModel>()> licenses;
        // Starts an installed application's program; false when there is none.
        std::function<QCoro::Task<bool>(QString installedPath)> open;
        // The user's skipped versions and paused updates: the updates they
        // hide are offered nowhere. None holds nothing back.
        UpdateHolds *holds = nullptr;
    };

    InstallActions(Services services, QObject *parent = nullptr);

    static InstallActions *create(QQmlEngine *, QJSEngine *);

    int revision() const { return m_revision; }
    AsyncCell *installedCell() const;
    AsyncCell *licensesCell() const { return m_services.licensesCell; }
    // Rows with an update; 0 while the rows load or after a failure.
    int updateCount() const;
    bool canUpdateAll() const;

    // {kind, licenseKey, installedPath, appName} for the action button.
    Q_INVOKABLE QVariantMap choose(const QString &appId, bool free) const;
    Q_INVOKABLE QVariantList libraryItems() const;
    // The installed rows with an update, in the rows' order; each carries
    // the "updateRequest" its update button starts.
    Q_INVOKABLE QVariantList updateRows() const;
    // The update of every row that has one.
    QList<InstallRequest> updateRequests() const;
    // Starts the update of every row that has one, together: the downloads
    // run ahead while the installers take their turns (a skipped or paused
    // update is not among them).
    Q_INVOKABLE void updateAll();

    Q_INVOKABLE static QString maskLicense(const QString &key);
    // "1.5 MB/s · 0:12 үлдсэн" from a job's speed and time left; empty while
    // the speed is unknown.
    Q_INVOKABLE static QString rateText(double bytesPerSecond, double secondsLeft);

    // Starts the program of an installed application; nothing happens when
    // there is none.
    Q_INVOKABLE void open(const QString &installedPath);
    // Runs the uninstaller and removes the row; `uninstallFinished` follows.
    Q_INVOKABLE void uninstall(const QString &appId, const QString &installedPath);
    Q_INVOKABLE void reloadLicenses();

    // "Энэ хувилбарыг алгасах": hides the update to `version` until a newer
    // one is offered.
    Q_INVOKABLE void skipVersion(const QString &appId, const QString &version);
    // "Шинэчлэлт хүлээлгэх": hides the application's updates for 1, 7 or 30 days.
    Q_INVOKABLE void pauseUpdates(const QString &appId, int days);
    // "Буцаах": offers the held update again.
    Q_INVOKABLE void releaseHold(const QString &appId);

    QList<LicenseModel> usableLicenses() const;
    std::optional<InstalledApp> row(const QString &appId) const;

Q_SIGNALS:
    void changed();
    void uninstallFinished(const QString &appId, bool ok);

private:
    QCoro::Task<> runUninstall(QString appId, QString installedPath);
    QCoro::Task<> runOpen(QString installedPath);
    // The rows as the views offer them: an update the user holds back is
    // not offered.
    QList<InstalledApp> offeredRows() const;
    void bump();

    Services m_services;
    int m_revision = 0;
};

// The process-wide one, over the process's download, installed-apps and
// licence cells.
InstallActions *installActionsProvider();

} // namespace dovrek
