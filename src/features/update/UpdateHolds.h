#pragma once

#include "core/db/InstalledApp.h"
#include "core/db/UpdateHold.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <optional>

namespace dovrek {

class AppDatabase;

// The user's skipped versions and paused updates (`update_holds`), as the
// views and the update check apply them: loaded when made and again after
// every write through the database. `changed` also fires when a pause runs
// out, so views show the update again on time.
class UpdateHolds : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;

    // The pauses the user can choose, in days.
    static constexpr int kPauseDays[] = {1, 7, 30};

    explicit UpdateHolds(AppDatabase *database, QObject *parent = nullptr);

    // Tests move time on; the system clock by default.
    void setClock(Clock clock);
    QDateTime now() const { return m_clock(); }

    // True when `hold` hides the update to `offered` at `now`: the skipped
    // version or an older one, or any version while the pause lasts.
    static bool hides(const UpdateHold &hold, QStringView offered, const QDateTime &now);
    // The hold that hides the row's update now, if any.
    std::optional<UpdateHold> hiding(const InstalledApp &row) const;
    // The library's mark of a hold that hides an update now:
    // "Алгассан: v1.2.0" or "Хүлээлгэсэн: 2027-01-11 хүртэл".
    static QString mark(const UpdateHold &hold, QStringView offered, const QDateTime &now);

    QCoro::Task<> skip(QString appId, QString version);
    QCoro::Task<> pause(QString appId, int days);
    // Undoes whatever the user asked of the application's updates.
    QCoro::Task<> release(QString appId);
    QCoro::Task<> reload();

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<> save(UpdateHold hold);
    // Awaits a write; a failed one reloads the table before it fails.
    QCoro::Task<> confirm(QCoro::Task<> write);
    void scheduleExpiry();

    QPointer<AppDatabase> m_database;
    QHash<QString, UpdateHold> m_holds;
    Clock m_clock;
    QTimer m_expiry;
};

// The process-wide one, over the process's database.
UpdateHolds *updateHoldsProvider();

} // namespace dovrek
