#pragma once

#include "features/update/VersionTriple.h"

#include "core/config/Config.h"

#include "core/db/InstalledApp.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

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
    // How long a record this service fetched answers again without a
    // request (at most half the periodic check's interval, so that check
    // always asks); none by default.
    void setRecordReuse(Millis reuse);
    // The time the user's paused updates are compared with (tests).
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

    // Checks the rows, Config::updateChecksAtOnce requests at a time, each
    // started in the rows' order. An app whose record this service fetched
    // within the record reuse (setRecordReuse) is judged by that record,
    // without a request. Never fails: a
    // failing row is skipped, a failing read of the rows ends the check.
    // Without `notifyKnown`, an update already marked with the same version
    // is not announced again (the checks that repeat every half hour would
    // otherwise notify of it every time). An update the user skipped or
    // paused (UpdateHolds) is neither marked nor announced; once a newer
    // version comes or the pause is over, it is announced again and the
    // hold is forgotten. Up to kNotifiedOneByOne updates get a notification
    // each; more get one notification for all (see summaryTitle,
    // summaryBody).
    QCoro::Task<> checkInstalledApps(bool notifyKnown = true);

    static constexpr int kNotifiedOneByOne = 3;
    // "N updates available"
    static QString summaryTitle(int updates);
    // The first kNotifiedOneByOne names and "…": "A, B, C, …"
    static QString summaryBody(const QStringList &names);

    static VersionTriple parse(QStringView version) { return VersionTriple::parse(version); }
    // True when `candidate` is a later version than `current`.
    static bool isNewer(QStringView candidate, QStringView current) {
        return VersionTriple::isNewer(candidate, current);
    }

private:
    struct Fetched {
        QDateTime at;
        std::optional<QString> version;
    };
    struct Found {
        InstalledApp row;
        QString offered;
    };
    struct Run;

    // Takes the next row of `run` until none is left.
    static QCoro::Task<> checkRows(QPointer<AppUpdateService> self, std::shared_ptr<Run> run);
    // The offered version of `row`'s app: the record fetched lately, or a new one.
    QCoro::Task<std::optional<QString>> offeredFor(InstalledApp row);
    void announce(const QList<Found> &found) const;

    QHash<QString, Fetched> m_fetched; // by app id
    Millis m_recordReuse{0};
    ApiClient *m_api;
    AppDatabase *m_database;
    Notify m_notify;
    std::function<QDateTime()> m_clock;
};

} // namespace dovrek
