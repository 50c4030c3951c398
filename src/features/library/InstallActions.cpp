#include "InstallActions.h"

#include "OpenApp.h"
#include "core/async/Detach.h"
#include "features/downloads/DownloadManager.h"
#include "features/downloads/DownloadNotifier.h"
#include "features/downloads/DownloadProviders.h"
#include "features/purchase/UserLicensesProvider.h"
#include "features/update/UpdateHolds.h"
#include "shared/providers/CoreProviders.h"
#include "shared/providers/InstalledAppsProvider.h"
#include "shared/providers/ProcessCell.h"
#include "shared/providers/StoreConnection.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSet>

namespace dovrek {

// The order of the tests is the priority. A running install hides everything else, and an
// installed app is decided from its row alone, so it can be opened or updated while licences are
// loading or have failed.
ActionChoice ActionChoice::choose(bool installRunning, const std::optional<InstalledApp> &row,
                                  AsyncCell::Status licensesStatus,
                                  const QList<LicenseModel> &licenses, const QString &appId,
                                  bool free) {
    if (installRunning)
        return {Kind::Progress, {}};
    if (row)
        return row->hasUpdate ? ActionChoice{Kind::Update, row->licenseKey}
                              : ActionChoice{Kind::Open, {}};
    // Comes before the free test, so a free app that is not installed also waits for the licences
    // to settle.
    if (licensesStatus == AsyncCell::Status::Loading)
        return {Kind::Loading, {}};
    // Needs no licence list, so a free app can be installed even when loading the licences failed.
    if (free)
        return {Kind::Install, QStringLiteral("FREE")};
    // Only a list that did load can show that a licence is missing. The first active one for the
    // app wins; if the app has only inactive ones, the answer is Buy.
    if (licensesStatus == AsyncCell::Status::Ready) {
        for (const LicenseModel &license : licenses)
            if (license.appId == appId && license.isActive)
                return {Kind::Install, license.licenseKey};
        return {Kind::Buy, {}};
    }
    // Neither loading nor ready: whether the user owns the app is unknown, so Buy would be the
    // wrong offer.
    return {Kind::Retry, {}};
}

// These strings are the "kind" values in the map from choose(), so changing one breaks the code
// that compares them. The switch has no default, which lets a compiler warn about a new Kind
// without a name.
QString ActionChoice::kindName(Kind kind) {
    switch (kind) {
    case Kind::Progress:
        return QStringLiteral("progress");
    case Kind::Update:
        return QStringLiteral("update");
    case Kind::Open:
        return QStringLiteral("open");
    case Kind::Loading:
        return QStringLiteral("loading");
    case Kind::Install:
        return QStringLiteral("install");
    case Kind::Retry:
        return QStringLiteral("retry");
    case Kind::Buy:
        return QStringLiteral("buy");
    }
    return {};
}

LibraryItem LibraryItem::fromInstalled(const InstalledApp &row) {
    LibraryItem item;
    item.appId = row.appId;
    item.name = row.appName;
    item.slug = row.appSlug;
    item.version = row.version;
    item.installedPath = row.installedPath;
    item.licenseKey = row.licenseKey;
    item.hasUpdate = row.hasUpdate;
    item.latestVersion = row.latestVersion;
    item.isInstalled = true;
    return item;
}

LibraryItem LibraryItem::fromLicense(const LicenseModel &license) {
    LibraryItem item;
    item.appId = license.appId;
    item.name = license.appId; // a licence carries no name
    item.licenseKey = license.licenseKey;
    return item;
}

// Installed apps come first in their own order, then licences whose app has no row: rows A and B
// with licences B and C give A, B, C. Unlike ActionChoice::choose(), this does not look at
// isActive.
QList<LibraryItem> LibraryItem::merge(const QList<InstalledApp> &rows,
                                      const QList<LicenseModel> &licenses) {
    QList<LibraryItem> items;
    QSet<QString> installed;
    for (const InstalledApp &row : rows) {
        items.append(fromInstalled(row));
        installed.insert(row.appId);
    }
    for (const LicenseModel &license : licenses)
        if (!installed.contains(license.appId))
            items.append(fromLicense(license));
    return items;
}

InstallRequest LibraryItem::updateRequest() const {
    const auto given = [](const std::optional<QString> &value) {
        return value && !value->isEmpty();
    };
    InstallRequest request;
    request.appId = appId;
    request.appName = name;
    request.slug = given(slug) ? *slug : appId;
    request.licenseKey = licenseKey;
    request.version = given(latestVersion) ? *latestVersion
                      : given(version)     ? *version
                                           : QStringLiteral("1.0.0");
    request.isUpdate = true;
    return request;
}

QVariantMap LibraryItem::toVariant() const {
    const auto opt = [](const std::optional<QString> &value) {
        return value ? QVariant(*value) : QVariant();
    };
    return {{QStringLiteral("appId"), appId},
            {QStringLiteral("name"), name},
            {QStringLiteral("slug"), opt(slug)},
            {QStringLiteral("version"), opt(version)},
            {QStringLiteral("installedPath"), opt(installedPath)},
            {QStringLiteral("licenseKey"), licenseKey},
            {QStringLiteral("hasUpdate"), hasUpdate},
            {QStringLiteral("latestVersion"), opt(latestVersion)},
            {QStringLiteral("isInstalled"), isInstalled},
            {QStringLiteral("heldMark"), heldMark},
            {QStringLiteral("updateRequest"),
             hasUpdate ? QVariant::fromValue(updateRequest()) : QVariant()}};
}

InstallActions::InstallActions(Services services, QObject *parent)
    : QObject(parent)
    , m_services(std::move(services)) {
    connect(m_services.downloads, &DownloadNotifier::jobsChanged, this, &InstallActions::bump);
    connect(m_services.installed, &AsyncCell::delivered, this, &InstallActions::bump);
    connect(m_services.installed, &AsyncCell::statusChanged, this, &InstallActions::bump);
    connect(m_services.licensesCell, &AsyncCell::delivered, this, &InstallActions::bump);
    connect(m_services.licensesCell, &AsyncCell::statusChanged, this, &InstallActions::bump);
    if (m_services.holds)
        connect(m_services.holds, &UpdateHolds::changed, this, &InstallActions::bump);
}

// Factory for the QML engine. It hands over the object installActionsProvider() returns, so QML
// and C++ work on the same revision and signals.
InstallActions *InstallActions::create(QQmlEngine *, QJSEngine *) {
    return exposeToQml(installActionsProvider());
}

InstallActions *installActionsProvider() {
    return ProcessCell<InstallActions>::read([] {
        InstallActions::Services services;
        services.downloads = downloadNotifierProvider();
        services.installed = installedAppsProvider();
        services.licensesCell = userLicensesProvider();
        services.licenses = [] {
            return userLicensesProvider()->licenses();
        };
        services.open = [](QString path) {
            return OpenApp::openApp(std::move(path));
        };
        services.holds = updateHoldsProvider();
        auto *actions = new InstallActions(std::move(services), QCoreApplication::instance());
        // Licences that failed to load while the backend was out of reach
        // load again once it is back, so the buttons offer what they should.
        QObject::connect(storeConnectionProvider(), &StoreConnection::backOnline, actions, [] {
            if (userLicensesProvider()->hasError())
                userLicensesProvider()->reload();
        });
        return actions;
    });
}

// The revision goes up before the signal, so a handler that reads it already gets the new number.
void InstallActions::bump() {
    ++m_revision;
    emit changed();
}

AsyncCell *InstallActions::installedCell() const {
    return m_services.installed;
}

int InstallActions::updateCount() const {
    if (!m_services.installed->hasData())
        return 0;
    const QList<InstalledApp> rows = offeredRows();
    return int(std::count_if(rows.cbegin(), rows.cend(),
                             [](const InstalledApp &app) { return app.hasUpdate; }));
}

QList<InstalledApp> InstallActions::offeredRows() const {
    QList<InstalledApp> rows = m_services.installed->apps();
    if (m_services.holds)
        for (InstalledApp &app : rows)
            if (m_services.holds->hiding(app))
                app.hasUpdate = false;
    return rows;
}

QList<LicenseModel> InstallActions::usableLicenses() const {
    // A list that is loading or failed counts as empty.
    if (!m_services.licensesCell->hasData() || !m_services.licenses)
        return {};
    return m_services.licenses();
}

std::optional<InstalledApp> InstallActions::row(const QString &appId) const {
    for (const InstalledApp &app : offeredRows())
        if (app.appId == appId)
            return app;
    return std::nullopt;
}

QVariantMap InstallActions::choose(const QString &appId, bool free) const {
    const std::optional<InstalledApp> found = row(appId);
    const ActionChoice choice =
        ActionChoice::choose(m_services.downloads->job(appId) != nullptr, found,
                             m_services.licensesCell->status(), usableLicenses(), appId, free);
    return {{QStringLiteral("kind"), ActionChoice::kindName(choice.kind)},
            {QStringLiteral("licenseKey"), choice.licenseKey},
            {QStringLiteral("installedPath"), found ? found->installedPath : QString()},
            {QStringLiteral("appName"), found ? found->appName : QString()}};
}

QVariantList InstallActions::libraryItems() const {
    QVariantList out;
    const QList<InstalledApp> &rows = m_services.installed->apps();
    for (LibraryItem &item : LibraryItem::merge(offeredRows(), usableLicenses())) {
        if (m_services.holds && item.isInstalled) {
            const auto row = std::find_if(rows.cbegin(), rows.cend(), [&item](const auto &app) {
                return app.appId == item.appId;
            });
            if (row != rows.cend())
                if (const std::optional<UpdateHold> hold = m_services.holds->hiding(*row))
                    item.heldMark = UpdateHolds::mark(*hold, row->latestVersion.value_or(QString()),
                                                      m_services.holds->now());
        }
        out.append(item.toVariant());
    }
    return out;
}

QVariantList InstallActions::updateRows() const {
    QVariantList out;
    for (const InstalledApp &app : offeredRows()) {
        if (!app.hasUpdate)
            continue;
        QVariantMap row = LibraryItem::fromInstalled(app).toVariant();
        row.insert(QStringLiteral("updateRequest"),
                   QVariant::fromValue(InstallRequest::updateOf(app)));
        out.append(row);
    }
    return out;
}

QList<InstallRequest> InstallActions::updateRequests() const {
    QList<InstallRequest> out;
    for (const InstalledApp &app : offeredRows())
        if (app.hasUpdate)
            out.append(InstallRequest::updateOf(app));
    return out;
}

void InstallActions::updateAll() {
    m_services.downloads->startUpdates(updateRequests());
}

bool InstallActions::canUpdateAll() const {
    if (!m_services.installed->hasData())
        return false;
    for (const InstalledApp &app : offeredRows())
        if (app.hasUpdate && !m_services.downloads->job(app.appId))
            return true;
    return false;
}

// "FREE" is the key ActionChoice::choose() gives free apps. It is not a licence, so it is shown as
// a word and not masked.
QString InstallActions::maskLicense(const QString &key) {
    if (key == QLatin1String("FREE"))
        return QStringLiteral("Free");
    return LicenseModel::maskedKey(key);
}

// An unknown or zero rate gives an empty text, without the remaining time either.
QString InstallActions::rateText(double bytesPerSecond, double secondsLeft) {
    if (bytesPerSecond <= 0)
        return {};
    const double mb = bytesPerSecond / 1024.0 / 1024.0;
    // Units are steps of 1024: 2,621,440 bytes per second gives "2.5 MB/s" and 512,000 gives "500
    // KB/s".
    QString text = mb >= 1 ? QStringLiteral("%1 MB/s").arg(mb, 0, 'f', 1)
                           : QStringLiteral("%1 KB/s").arg(bytesPerSecond / 1024.0, 0, 'f', 0);
    // A negative value means the time is unknown and is left out. Otherwise it is rounded to whole
    // seconds, so 89.6 becomes 90 and shows as 1:30. There is no hour field: 3,725 seconds show as
    // 62:05.
    if (secondsLeft >= 0) {
        const qint64 s = qint64(secondsLeft + 0.5);
        text += QStringLiteral(" · %1:%2 үлдсэн").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
    }
    return text;
}

void InstallActions::open(const QString &installedPath) {
    detach(runOpen(installedPath), "app open");
}

// The path is taken by value because the caller's string may be gone by the time the coroutine
// resumes. No member is used after the wait, so no QPointer is needed as in runUninstall().
QCoro::Task<> InstallActions::runOpen(QString installedPath) {
    if (!m_services.open)
        co_return;
    // A program that cannot be found or started shows nothing: the button
    // stays as it was.
    try {
        co_await m_services.open(installedPath);
    } catch (const std::exception &) {
    }
}

void InstallActions::uninstall(const QString &appId, const QString &installedPath) {
    detach(runUninstall(appId, installedPath), "uninstall");
}

QCoro::Task<> InstallActions::runUninstall(QString appId, QString installedPath) {
    // This object may be destroyed while the uninstall is under way, so after the wait it is
    // reached only through this pointer. appId stays usable because it is a by-value parameter
    // kept in the coroutine.
    QPointer<InstallActions> self(this);
    DownloadManager *manager = m_services.downloads->manager();
    bool ok = true;
    try {
        co_await manager->uninstall(appId, installedPath);
    } catch (const std::exception &) {
        ok = false; // not shown: the row stays, and the button with it
    }
    // Emitted on success and on failure, so a view that shows the uninstall as running can end
    // that state either way.
    if (self)
        emit self->uninstallFinished(appId, ok);
}

// Returns before the licences arrive; the outcome reaches views through the cell's signals and
// bump().
void InstallActions::reloadLicenses() {
    m_services.licensesCell->reload();
}

void InstallActions::skipVersion(const QString &appId, const QString &version) {
    if (m_services.holds && !version.isEmpty())
        detach(m_services.holds->skip(appId, version), "skip version");
}

void InstallActions::pauseUpdates(const QString &appId, int days) {
    if (m_services.holds)
        detach(m_services.holds->pause(appId, days), "pause updates");
}

void InstallActions::releaseHold(const QString &appId) {
    if (m_services.holds)
        detach(m_services.holds->release(appId), "release update hold");
}

} // namespace dovrek
