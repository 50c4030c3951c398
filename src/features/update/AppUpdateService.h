#pragma once

#include "features/update/VersionTriple.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>

#include <functional>

namespace dovrek {

class ApiClient;
class AppDatabase;

// Finds out, for every installed application, whether the store offers a
// newer version; marks each one that is behind and tells the user with a
// desktop notification.
class AppUpdateService : public QObject {
    Q_OBJECT
public:
    // Shows one desktop notification: identifier, title, body.
    using Notify =
        std::function<void(const QString &id, const QString &title, const QString &body)>;

    // Without `notify`, notifications go to the desktop through the platform notifier.
    AppUpdateService(ApiClient *api, AppDatabase *database, Notify notify = {},
                     QObject *parent = nullptr);
    // The time the user's paused updates are compared with (tests).
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

    // Checks the rows one after another. Never fails: a failing row is
    // skipped, a failing read of the rows ends the check. Without
    // `notifyKnown`, an update already marked with the same version is not
    // announced again (the checks that repeat every half hour would
    // otherwise notify of it every time). An update the user skipped or
    // paused (UpdateHolds) is neither marked nor announced; once a newer
    // version comes or the pause is over, it is announced again and the
    // hold is forgotten.
    QCoro::Task<> checkInstalledApps(bool notifyKnown = true);

    static VersionTriple parse(QStringView version) { return VersionTriple::parse(version); }
    // True when `candidate` is a later version than `current`.
    static bool isNewer(QStringView candidate, QStringView current) {
        return VersionTriple::isNewer(candidate, current);
    }

private:
    ApiClient *m_api;
    AppDatabase *m_database;
    Notify m_notify;
    std::function<QDateTime()> m_clock;
};

} // namespace dovrek
