#pragma once

#include "core/db/CachedContact.h"
#include "core/db/CachedContactsCompanion.h"
#include "core/db/DatabaseWorker.h"
#include "core/db/InstalledApp.h"
#include "core/db/InstalledAppsCompanion.h"
#include "core/db/PendingDownload.h"
#include "core/db/UpdateHold.h"

#include <QList>
#include <QObject>
#include <QThreadPool>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace dovrek {

// The client's local SQLite file: installed applications and the cache of
// online friends. One worker thread owns the connection and runs the
// statements one at a time in the order they were issued; the file is opened
// and brought to the current schema at the first statement. Every operation
// fails with a DatabaseError (or, for a partial row that does not validate,
// an Error of kind Validation before any SQL runs).
class AppDatabase : public QObject {
    Q_OBJECT

public:
    using DirectoryLookup = std::function<QString()>;

    static constexpr int kSchemaVersion = 2;
    static QString fileName() { return QStringLiteral("dovrek.db"); }

    // The file "dovrek.db" in the per-user application-support directory.
    explicit AppDatabase(QObject *parent = nullptr);
    // The file "dovrek.db" in the directory that `lookup` returns when the
    // file is opened (an empty answer fails the opening).
    explicit AppDatabase(DirectoryLookup lookup, QObject *parent = nullptr);
    // The file at `filePath`.
    explicit AppDatabase(const QString &filePath, QObject *parent = nullptr);
    // Waits for statements already issued, then closes the file.
    ~AppDatabase() override;

    // What became of the file (see DatabaseWorker): known once it was opened.
    using Condition = DatabaseWorker::Condition;
    Condition condition() const { return m_worker->condition(); }
    QString setAsidePath() const { return m_worker->setAsidePath(); }

    QCoro::Task<> upsertApp(InstalledAppsCompanion row);
    QCoro::Task<int> removeApp(QString appId);
    QCoro::Task<std::optional<InstalledApp>> getInstalledApp(QString appId);
    QCoro::Task<QList<InstalledApp>> getAllInstalled();
    QCoro::Task<int> markHasUpdate(QString appId, QString latestVersion);

    // Downloads under way or cut off (see PendingDownload).
    QCoro::Task<> savePendingDownload(PendingDownload row);
    QCoro::Task<std::optional<PendingDownload>> getPendingDownload(QString appId);
    QCoro::Task<QList<PendingDownload>> getAllPendingDownloads();
    QCoro::Task<int> removePendingDownload(QString appId);

    // Skipped versions and paused updates (see UpdateHold).
    QCoro::Task<> saveUpdateHold(UpdateHold row);
    QCoro::Task<QList<UpdateHold>> getAllUpdateHolds();
    QCoro::Task<int> removeUpdateHold(QString appId);

    QCoro::Task<QList<CachedContact>> getAllCachedContacts();
    QCoro::Task<std::optional<CachedContact>> getCachedContact(QString userId);
    QCoro::Task<> upsertContact(CachedContactsCompanion row);
    // upsertContact for each row, all in one transaction; nothing is written
    // when one row fails. Yields the rows changed.
    QCoro::Task<int> upsertContacts(QList<CachedContactsCompanion> rows);
    // Removes the contact and the messages cached with it, in one
    // transaction. Yields 1 when the contact was there, 0 otherwise.
    QCoro::Task<int> forgetContact(QString userId);

Q_SIGNALS:
    // A write through this object changed `installed_apps`.
    void installedAppsChanged();
    // A write through this object changed `pending_downloads`.
    void pendingDownloadsChanged();
    // A write through this object changed `update_holds`.
    void updateHoldsChanged();
    // condition() changed.
    void conditionChanged();

private:
    void setUp();
    // Queues a checkpoint behind the work already queued.
    void syncSoon();

    std::shared_ptr<DatabaseWorker> m_worker;
    QThreadPool m_pool;
};

} // namespace dovrek
