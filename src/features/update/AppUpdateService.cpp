#include "AppUpdateService.h"

#include "core/api/ApiClient.h"
#include "core/config/Error.h"
#include "core/db/AppDatabase.h"
#include "core/platform/Notifier.h"
#include "features/home/AppModel.h"

#include <QUuid>

namespace dovrek {

AppUpdateService::AppUpdateService(ApiClient *api, AppDatabase *database, Notify notify,
                                   QObject *parent)
    : QObject(parent)
    , m_api(api)
    , m_database(database)
    , m_notify(std::move(notify)) {
    if (!m_notify) {
        m_notify = [](const QString &id, const QString &title, const QString &body) {
            Notifier::instance().show(id, title, body);
        };
    }
}

QCoro::Task<> AppUpdateService::checkInstalledApps(bool notifyKnown) {
    ApiClient *api = m_api;
    AppDatabase *database = m_database;
    const Notify notify = m_notify;

    QList<InstalledApp> rows;
    try {
        rows = co_await database->getAllInstalled();
    } catch (...) {
        co_return;
    }

    // One row after another; whatever goes wrong with a row only skips it.
    for (const InstalledApp &row : rows) {
        try {
            const std::optional<QString> offered =
                (co_await AppModel::fetch(api, row.appSlug)).version;
            if (!offered || !isNewer(*offered, row.version))
                continue;
            const bool known = row.hasUpdate && row.latestVersion == *offered;
            co_await database->markHasUpdate(row.appId, *offered);
            if (known && !notifyKnown)
                continue;
            notify(QUuid::createUuid().toString(QUuid::WithoutBraces),
                   row.appName + QStringLiteral(" — Update available"),
                   QStringLiteral("Version %1 is ready to install").arg(*offered));
        } catch (...) {
            // Nothing is shown or logged for a row that could not be checked.
        }
    }
}

} // namespace dovrek
