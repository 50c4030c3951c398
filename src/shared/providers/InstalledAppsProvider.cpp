#include "InstalledAppsProvider.h"

#include "core/db/AppDatabase.h"

namespace dovrek {

InstalledAppsProvider::InstalledAppsProvider(AppDatabase *database, QObject *parent)
    : AsyncCell(parent, Reloading::Quiet)
    , m_database(database)
    , m_model(this) {
    connect(database, &AppDatabase::installedAppsChanged, this, &InstalledAppsProvider::reload);
    // Started from the event loop, so whoever created the provider can connect
    // before the first delivery, which may otherwise come back at once.
    QMetaObject::invokeMethod(this, &InstalledAppsProvider::reload, Qt::QueuedConnection);
}

int InstalledAppsProvider::updateCount() const {
    return int(std::count_if(apps().cbegin(), apps().cend(),
                             [](const InstalledApp &app) { return app.hasUpdate; }));
}

QCoro::Task<std::function<void()>> InstalledAppsProvider::fetch() {
    QPointer<AppDatabase> database = m_database;
    if (!database)
        co_return {};
    QList<InstalledApp> apps = co_await database->getAllInstalled();
    co_return [this, apps = std::move(apps)]() mutable {
        m_model.setApps(std::move(apps));
    };
}

} // namespace dovrek
