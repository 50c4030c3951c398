#include "AppUpdateService.h"

#include "core/api/ApiClient.h"
#include "core/config/Error.h"
#include "core/db/AppDatabase.h"
#include "core/platform/Notifier.h"
#include "features/home/AppModel.h"
#include "features/update/UpdateHolds.h"

#include <QHash>
#include <QUuid>

namespace dovrek {

AppUpdateService::AppUpdateService(ApiClient *api, AppDatabase *database, Notify notify,
                                   QObject *parent)
    : QObject(parent)
    , m_api(api)
    , m_database(database)
    , m_notify(std::move(notify))
    , m_clock([] { return QDateTime::currentDateTime(); }) {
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
    const std::function<QDateTime()> clock = m_clock;

    QList<InstalledApp> rows;
    try {
        rows = co_await database->getAllInstalled();
    } catch (...) {
        co_return;
    }
    QHash<QString, UpdateHold> holds;
    try {
        for (const UpdateHold &hold : co_await database->getAllUpdateHolds())
            holds.insert(hold.appId, hold);
    } catch (...) {
        // Unreadable holds hold nothing back.
    }

    // One row after another; whatever goes wrong with a row only skips it.
    for (const InstalledApp &row : rows) {
        try {
            const std::optional<QString> offered =
                (co_await AppModel::fetch(api, row.appSlug)).version;
            if (!offered || !isNewer(*offered, row.version))
                continue;
            const auto hold = holds.constFind(row.appId);
            const bool held = hold != holds.cend();
            if (held && UpdateHolds::hides(*hold, *offered, clock()))
                continue;
            // A hold that has run out: its update is news again.
            const bool known = !held && row.hasUpdate && row.latestVersion == *offered;
            co_await database->markHasUpdate(row.appId, *offered);
            if (held)
                co_await database->removeUpdateHold(row.appId);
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
