#include "UpdateHolds.h"

#include "core/async/Detach.h"
#include "core/config/Error.h"
#include "core/db/AppDatabase.h"
#include "features/update/VersionTriple.h"
#include "shared/providers/CoreProviders.h"
#include "shared/providers/ProcessCell.h"

#include <QCoreApplication>

#include <algorithm>
#include <iterator>
#include <limits>

namespace dovrek {

UpdateHolds::UpdateHolds(AppDatabase *database, QObject *parent)
    : QObject(parent)
    , m_database(database)
    , m_clock([] { return QDateTime::currentDateTime(); }) {
    m_expiry.setSingleShot(true);
    connect(&m_expiry, &QTimer::timeout, this, [this] {
        emit changed();
        scheduleExpiry();
    });
    if (m_database)
        connect(m_database, &AppDatabase::updateHoldsChanged, this,
                [this] { detach(reload(), "update holds load"); });
    detach(reload(), "update holds load");
}

UpdateHolds *updateHoldsProvider() {
    return ProcessCell<UpdateHolds>::read(
        [] { return new UpdateHolds(appDatabaseProvider(), QCoreApplication::instance()); });
}

void UpdateHolds::setClock(Clock clock) {
    m_clock = std::move(clock);
    scheduleExpiry();
    emit changed();
}

bool UpdateHolds::hides(const UpdateHold &hold, QStringView offered, const QDateTime &now) {
    if (hold.pausedUntil && now < *hold.pausedUntil)
        return true;
    return hold.skippedVersion && !VersionTriple::isNewer(offered, *hold.skippedVersion);
}

std::optional<UpdateHold> UpdateHolds::hiding(const InstalledApp &row) const {
    const auto found = m_holds.constFind(row.appId);
    if (!row.hasUpdate || found == m_holds.cend() ||
        !hides(*found, row.latestVersion.value_or(QString()), now()))
        return std::nullopt;
    return *found;
}

QString UpdateHolds::mark(const UpdateHold &hold, QStringView offered, const QDateTime &now) {
    if (hold.skippedVersion && !VersionTriple::isNewer(offered, *hold.skippedVersion))
        return QStringLiteral("Алгассан: v") + *hold.skippedVersion;
    if (hold.pausedUntil && now < *hold.pausedUntil)
        return QStringLiteral("Хүлээлгэсэн: %1 хүртэл")
            .arg(hold.pausedUntil->toString(QStringLiteral("yyyy-MM-dd")));
    return {};
}

QCoro::Task<> UpdateHolds::skip(QString appId, QString version) {
    UpdateHold hold = m_holds.value(appId, UpdateHold{appId, {}, {}});
    hold.skippedVersion = version;
    co_await save(std::move(hold));
}

QCoro::Task<> UpdateHolds::pause(QString appId, int days) {
    if (std::find(std::begin(kPauseDays), std::end(kPauseDays), days) == std::end(kPauseDays))
        throw Error(Error::Kind::Validation,
                    QStringLiteral("Updates are paused for 1, 7 or 30 days, not %1").arg(days));
    UpdateHold hold = m_holds.value(appId, UpdateHold{appId, {}, {}});
    // Whole seconds, as the table keeps them.
    const QDateTime until = now().addDays(days);
    hold.pausedUntil = QDateTime::fromSecsSinceEpoch(until.toSecsSinceEpoch());
    co_await save(std::move(hold));
}

QCoro::Task<> UpdateHolds::save(UpdateHold hold) {
    AppDatabase *database = m_database;
    if (!database)
        co_return;
    // Shown at once; a write that fails is undone by reading the table again.
    m_holds.insert(hold.appId, hold);
    emit changed();
    co_await confirm(database->saveUpdateHold(std::move(hold)));
}

QCoro::Task<> UpdateHolds::release(QString appId) {
    AppDatabase *database = m_database;
    if (!database)
        co_return;
    m_holds.remove(appId);
    emit changed();
    co_await confirm([](AppDatabase *db, QString id) -> QCoro::Task<> {
        co_await db->removeUpdateHold(std::move(id));
    }(database, appId));
}

QCoro::Task<> UpdateHolds::confirm(QCoro::Task<> write) {
    QPointer self(this);
    std::exception_ptr failure;
    try {
        co_await std::move(write);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return;
    if (self)
        co_await self->reload();
    std::rethrow_exception(failure);
}

QCoro::Task<> UpdateHolds::reload() {
    QPointer self(this);
    AppDatabase *database = m_database;
    if (!database)
        co_return;
    QList<UpdateHold> rows;
    try {
        rows = co_await database->getAllUpdateHolds();
    } catch (const std::exception &) {
        // An unreadable table holds nothing back: updates stay on show.
        co_return;
    }
    if (!self)
        co_return;
    m_holds.clear();
    for (const UpdateHold &hold : rows)
        m_holds.insert(hold.appId, hold);
    scheduleExpiry();
    emit changed();
}

void UpdateHolds::scheduleExpiry() {
    const QDateTime current = now();
    qint64 soonest = std::numeric_limits<qint64>::max();
    for (const UpdateHold &hold : std::as_const(m_holds))
        if (hold.pausedUntil && current < *hold.pausedUntil)
            soonest = std::min(soonest, current.msecsTo(*hold.pausedUntil));
    if (soonest == std::numeric_limits<qint64>::max()) {
        m_expiry.stop();
        return;
    }
    // A timer waits at most about 24 days; a longer pause is looked at again then.
    m_expiry.start(int(std::min<qint64>(soonest + 1000, std::numeric_limits<int>::max())));
}

} // namespace dovrek
