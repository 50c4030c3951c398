/*
 * Keeps an in-memory copy of the installed applications and serves it to views as a flat list
 * model. A change signal from the database, or a call to reload, starts a coroutine that reads the
 * whole table and, back in the provider, replaces all rows at once. A generation counter shared by
 * overlapping loads lets just the latest one publish its result. A failed load changes the status
 * and error text but keeps the previous rows.
 */
#include "InstalledAppsProvider.h"

#include "core/config/Error.h"
#include "core/db/AppDatabase.h"

namespace dovrek {

InstalledAppsProvider::InstalledAppsProvider(AppDatabase *database, QObject *parent)
    : QAbstractListModel(parent)
    , m_database(database) {
    connect(database, &AppDatabase::installedAppsChanged, this, &InstalledAppsProvider::reload);
    // Started from the event loop, so whoever created the provider can connect
    // before the first delivery, which may otherwise come back at once.
    QMetaObject::invokeMethod(this, &InstalledAppsProvider::reload, Qt::QueuedConnection);
}

int InstalledAppsProvider::updateCount() const {
    return int(std::count_if(m_apps.cbegin(), m_apps.cend(),
                             [](const InstalledApp &app) { return app.hasUpdate; }));
}

void InstalledAppsProvider::reload() {
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
    // handle.
    load();
}

QCoro::Task<> InstalledAppsProvider::load() {
    if (!m_database)
        co_return;
    // Loads finish in the order they were issued, but only the newest may
    // deliver: an older answer never overwrites a newer one.
    const quint64 generation = ++m_generation;
    // The provider may be destroyed while the query is awaited, so its survival is tracked from
    // outside the object.
    QPointer<InstalledAppsProvider> self(this);
    QList<InstalledApp> apps;
    QString failure;
    try {
        apps = co_await m_database->getAllInstalled();
    } catch (const Error &e) {
        failure = e.message();
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    // `self` must be tested first, since m_generation is itself a member. If two writes start
    // loads 2 and 3, the answer to 2 finds the counter at 3 and leaves without any signal.
    if (!self || generation != m_generation)
        co_return;

    const Status before = m_status;
    if (failure.isEmpty()) {
        beginResetModel();
        m_apps = std::move(apps);
        endResetModel();
        // Set before appsChanged, so its listeners already see Ready and an empty error.
        m_status = Status::Ready;
        m_error.clear();
        Q_EMIT appsChanged();
    } else {
        m_status = Status::Error;
        m_error = failure;
    }
    // The error text shares this signal, so a second failure must announce itself even though the
    // status stays Error.
    if (before != m_status || !failure.isEmpty())
        Q_EMIT statusChanged();
    Q_EMIT delivered();
}

int InstalledAppsProvider::rowCount(const QModelIndex &parent) const {
    // Rows have no children; a valid parent must give 0 or tree-aware views would descend into
    // them.
    return parent.isValid() ? 0 : count();
}

QVariant InstalledAppsProvider::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= m_apps.size())
        return {};
    const InstalledApp &app = m_apps.at(index.row());
    // An unset value becomes an invalid QVariant, which stays distinct from an empty string.
    const auto optional = [](const std::optional<QString> &value) {
        return value ? QVariant(*value) : QVariant();
    };
    switch (role) {
    case AppIdRole:
        return app.appId;
    case AppSlugRole:
        return app.appSlug;
    case Qt::DisplayRole:
    case AppNameRole:
        return app.appName;
    case VersionRole:
        return app.version;
    case InstalledPathRole:
        return app.installedPath;
    case LicenseKeyRole:
        return app.licenseKey;
    case InstalledAtRole:
        return app.installedAt;
    case HasUpdateRole:
        return app.hasUpdate;
    case LatestVersionRole:
        return optional(app.latestVersion);
    case IconUrlRole:
        return optional(app.iconUrl);
    default:
        return {};
    }
}

QHash<int, QByteArray> InstalledAppsProvider::roleNames() const {
    return {
        {AppIdRole, "appId"},
        {AppSlugRole, "appSlug"},
        {AppNameRole, "appName"},
        {VersionRole, "version"},
        {InstalledPathRole, "installedPath"},
        {LicenseKeyRole, "licenseKey"},
        {InstalledAtRole, "installedAt"},
        {HasUpdateRole, "hasUpdate"},
        {LatestVersionRole, "latestVersion"},
        {IconUrlRole, "iconUrl"},
    };
}

} // namespace dovrek
