#include "AppUpdateService.h"

#include "core/api/ApiClient.h"
#include "core/config/Config.h"
#include "core/config/Error.h"
#include "core/db/AppDatabase.h"
#include "core/platform/Notifier.h"
#include "features/home/AppModel.h"
#include "features/update/UpdateHolds.h"
#include "shared/providers/StoreConnection.h"

#include <QHash>
#include <QUuid>

#include <algorithm>
#include <vector>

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

struct AppUpdateService::Run {
    QList<InstalledApp> rows;
    qsizetype next = 0;
    bool notifyKnown = true;
    QHash<QString, UpdateHold> holds; // by app id
    std::function<QDateTime()> clock;
    QList<std::pair<qsizetype, Found>> found; // with the row's place
};

void AppUpdateService::setRecordReuse(Millis reuse) {
    // Checks close together (the one at start, the updates screen's) share
    // the records; the periodic check always asks again.
    m_recordReuse = std::min(reuse, Config::instance().timings.selfUpdateInterval / 2);
}

QCoro::Task<> AppUpdateService::checkInstalledApps(bool notifyKnown) {
    QPointer self(this);
    auto run = std::make_shared<Run>();
    run->notifyKnown = notifyKnown;
    run->clock = m_clock;
    AppDatabase *database = m_database;
    try {
        run->rows = co_await database->getAllInstalled();
    } catch (...) {
        co_return;
    }
    try {
        for (const UpdateHold &hold : co_await database->getAllUpdateHolds())
            run->holds.insert(hold.appId, hold);
    } catch (...) {
        // Unreadable holds hold nothing back.
    }
    if (!self)
        co_return;

    // A few rows at a time: each worker takes the next row when it is done
    // with one. Tasks start at once, so all of them run while the first is
    // awaited.
    const int workers = std::max(1, Config::instance().updateChecksAtOnce);
    std::vector<QCoro::Task<>> running;
    for (int i = 0; i < workers && i < run->rows.size(); ++i)
        running.push_back(checkRows(self, run));
    for (QCoro::Task<> &task : running)
        co_await task;
    if (!self)
        co_return;
    std::sort(run->found.begin(), run->found.end(),
              [](const auto &a, const auto &b) { return a.first < b.first; });
    QList<Found> found;
    for (const auto &[place, update] : std::as_const(run->found))
        found.append(update);
    announce(found);
}

QCoro::Task<> AppUpdateService::checkRows(QPointer<AppUpdateService> self,
                                          std::shared_ptr<Run> run) {
    while (self && run->next < run->rows.size()) {
        const qsizetype place = run->next++;
        const InstalledApp row = run->rows.at(place);
        // Whatever goes wrong with a row only skips it.
        try {
            AppDatabase *database = self->m_database;
            const std::optional<QString> offered = co_await self->offeredFor(row);
            if (!self)
                co_return;
            if (!offered || !isNewer(*offered, row.version))
                continue;
            const auto hold = run->holds.constFind(row.appId);
            const bool held = hold != run->holds.cend();
            if (held && UpdateHolds::hides(*hold, *offered, run->clock()))
                continue;
            // A hold that has run out: its update is news again.
            const bool known = !held && row.hasUpdate && row.latestVersion == *offered;
            co_await database->markHasUpdate(row.appId, *offered);
            if (held)
                co_await database->removeUpdateHold(row.appId);
            if (known && !run->notifyKnown)
                continue;
            run->found.append({place, Found{row, *offered}});
        } catch (...) {
            // Nothing is shown or logged for a row that could not be checked.
        }
    }
}

QCoro::Task<std::optional<QString>> AppUpdateService::offeredFor(InstalledApp row) {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const auto kept = m_fetched.constFind(row.appId);
    if (kept != m_fetched.cend() && kept->at.msecsTo(now) < m_recordReuse.count())
        co_return kept->version;
    QPointer self(this);
    // Its outcome counts for the back-off like any background read's.
    const std::optional<QString> offered =
        (co_await StoreConnection::watch(storeConnectionProvider(),
                                         AppModel::fetch(m_api, row.appSlug)))
            .version;
    if (self)
        m_fetched.insert(row.appId, {now, offered});
    co_return offered;
}

void AppUpdateService::announce(const QList<Found> &found) const {
    const auto show = [this](const QString &title, const QString &body) {
        try {
            m_notify(QUuid::createUuid().toString(QUuid::WithoutBraces), title, body);
        } catch (...) {
            // A notifier that fails loses its own notification only.
        }
    };
    if (found.size() > kNotifiedOneByOne) {
        QStringList names;
        for (const Found &f : found)
            names << f.row.appName;
        show(summaryTitle(int(found.size())), summaryBody(names));
        return;
    }
    for (const Found &f : found)
        show(f.row.appName + QStringLiteral(" — Update available"),
             QStringLiteral("Version %1 is ready to install").arg(f.offered));
}

QString AppUpdateService::summaryTitle(int updates) {
    return QStringLiteral("%1 updates available").arg(updates);
}

QString AppUpdateService::summaryBody(const QStringList &names) {
    QStringList shown = names.mid(0, kNotifiedOneByOne);
    if (names.size() > kNotifiedOneByOne)
        shown << QStringLiteral("…");
    return shown.join(QStringLiteral(", "));
}

} // namespace dovrek
