/*
 * Stores installed apps, pending downloads, update holds and cached contacts in SQLite, with
 * database work confined to a pool of one thread that runs it in the order submitted. An operation
 * packs its arguments into a closure, submit() runs that closure on the pool, and unwrap() hands
 * the result or the exception back to the awaiting coroutine. Rows are read by column position and
 * mostly written by column name through upsert(). Change signals for apps, downloads and holds
 * follow a successful await, provided the object still exists; the contact operations emit none.
 * The destructor lets queued work finish before it closes the connection.
 */
#include "AppDatabase.h"

#include "core/config/Config.h"
#include "core/db/DatabaseError.h"
#include "core/db/DatabaseWorker.h"
#include "core/platform/Paths.h"

#include <QPointer>
#include <QScopeGuard>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

#include <exception>
#include <type_traits>
#include <variant>

namespace dovrek {

namespace {

const QString kInstalledApps = QStringLiteral("installed_apps");
const QString kCachedContacts = QStringLiteral("cached_contacts");
const QString kPendingDownloads = QStringLiteral("pending_downloads");
const QString kUpdateHolds = QStringLiteral("update_holds");

// The order of the columns is a contract with readInstalledApp(), which reads them by index 0 to
// 9. Inserting a column in the middle shifts the later indexes, so both must change together.
const QString kSelectInstalledApps = QStringLiteral(
    R"(SELECT "app_id", "app_slug", "app_name", "version", "installed_path", "license_key", )"
    R"("installed_at", "has_update", "latest_version", "icon_url" FROM "installed_apps")");

const QString kSelectCachedContacts =
    QStringLiteral(R"(SELECT "user_id", "display_name", "email", "avatar_url", "is_online", )"
                   R"("last_seen_at" FROM "cached_contacts")");

// Whole seconds since the epoch; the sub-second part is dropped (rounding
// towards the past, also before 1970).
qint64 toEpochSeconds(const QDateTime &time) {
    const qint64 ms = time.toMSecsSinceEpoch();
    // C++ division truncates towards zero, so a negative remainder needs one more step down: -1500
    // ms gives -1 with remainder -500 and becomes -2, while 1500 ms gives plain 1.
    return ms / 1000 - (ms % 1000 < 0 ? 1 : 0);
}

QDateTime readDateTime(const SqliteStatement &row, int column) {
    const QDateTime time = QDateTime::fromSecsSinceEpoch(row.integer(column));
    // An integer column can hold more seconds than QDateTime can represent; such a value is
    // reported against its column.
    if (!time.isValid())
        row.unreadable(column, QStringLiteral("holds a time out of range"));
    return time;
}

InstalledApp readInstalledApp(const SqliteStatement &row) {
    InstalledApp app;
    app.appId = row.text(0);
    app.appSlug = row.text(1);
    app.appName = row.text(2);
    app.version = row.text(3);
    app.installedPath = row.text(4);
    app.licenseKey = row.text(5);
    app.installedAt = readDateTime(row, 6);
    app.hasUpdate = row.boolean(7);
    // This column and the next may be NULL, which arrives as an empty optional and not as an empty
    // string.
    app.latestVersion = row.optionalText(8);
    app.iconUrl = row.optionalText(9);
    return app;
}

CachedContact readCachedContact(const SqliteStatement &row) {
    CachedContact contact;
    contact.userId = row.text(0);
    contact.displayName = row.text(1);
    contact.email = row.text(2);
    contact.avatarUrl = row.optionalText(3);
    contact.isOnline = row.boolean(4);
    contact.lastSeenAt = readDateTime(row, 5);
    return contact;
}

// Read by index 0 to 11 in readPendingDownload(), so the order here and there must match.
const QString kSelectPendingDownloads = QStringLiteral(
    R"(SELECT "app_id", "app_slug", "app_name", "version", "license_key", "checksum_sha256", )"
    R"("url", "folder", "file_name", "validator", "total_bytes", "started_at" )"
    R"(FROM "pending_downloads")");

PendingDownload readPendingDownload(const SqliteStatement &row) {
    PendingDownload download;
    download.appId = row.text(0);
    download.appSlug = row.text(1);
    download.appName = row.text(2);
    download.version = row.text(3);
    download.licenseKey = row.text(4);
    download.checksumSha256 = row.optionalText(5);
    download.url = row.text(6);
    download.folder = row.text(7);
    download.fileName = row.text(8);
    download.validator = row.text(9);
    download.totalBytes = row.integer(10);
    download.startedAt = readDateTime(row, 11);
    return download;
}

// The user's skipped versions and paused updates. Made at its first use,
// with no change of the schema version: an earlier client never looks at it.
const QString kCreateUpdateHolds = QStringLiteral(
    R"(CREATE TABLE IF NOT EXISTS "update_holds" ("app_id" TEXT NOT NULL, )"
    R"("skipped_version" TEXT NULL, "paused_until" INTEGER NULL, PRIMARY KEY ("app_id"));)");

const QString kSelectUpdateHolds =
    QStringLiteral(R"(SELECT "app_id", "skipped_version", "paused_until" FROM "update_holds")");

UpdateHold readUpdateHold(const SqliteStatement &row) {
    UpdateHold hold;
    hold.appId = row.text(0);
    hold.skippedVersion = row.optionalText(1);
    // NULL leaves pausedUntil empty, which keeps "not paused" apart from a pause that ends at
    // second 0 of the epoch.
    if (row.optionalInteger(2))
        hold.pausedUntil = readDateTime(row, 2);
    return hold;
}

// One present column of a partial row, encoded for SQLite.
struct ColumnWrite {
    QString name;
    SqlValue value;
};
using RowWrites = QList<ColumnWrite>;

// addColumn() picks one of these overloads by the column's type; a column of a new type needs its
// own overload here.
SqlValue encode(const QString &text) {
    return text;
}
SqlValue encode(bool flag) {
    // SQLite has no boolean storage class, so flags are kept as the integers 0 and 1.
    return qint64(flag ? 1 : 0);
}
SqlValue encode(const QDateTime &time) {
    return toEpochSeconds(time);
}

// A column has three states. An absent one is left out of the statement, so an existing row keeps
// its value; a null one is written as NULL; anything else goes through encode(). Treating absent
// as null would wipe stored data on a partial update.
template <typename T>
void addColumn(RowWrites &writes, const char *name, const ColumnValue<T> &column) {
    if (!column.isPresent())
        return;
    writes.append(
        {QLatin1String(name), column.isNull() ? SqlValue(nullptr) : encode(column.value())});
}

// The order of these calls only decides the parameter numbers. The names must match the table's
// columns, as they go into the SQL text unchanged.
RowWrites writesOf(const InstalledAppsCompanion &row) {
    RowWrites writes;
    addColumn(writes, "app_id", row.appId);
    addColumn(writes, "app_slug", row.appSlug);
    addColumn(writes, "app_name", row.appName);
    addColumn(writes, "version", row.version);
    addColumn(writes, "installed_path", row.installedPath);
    addColumn(writes, "license_key", row.licenseKey);
    addColumn(writes, "installed_at", row.installedAt);
    addColumn(writes, "has_update", row.hasUpdate);
    addColumn(writes, "latest_version", row.latestVersion);
    addColumn(writes, "icon_url", row.iconUrl);
    return writes;
}

RowWrites writesOf(const CachedContactsCompanion &row) {
    RowWrites writes;
    addColumn(writes, "user_id", row.userId);
    addColumn(writes, "display_name", row.displayName);
    addColumn(writes, "email", row.email);
    addColumn(writes, "avatar_url", row.avatarUrl);
    addColumn(writes, "is_online", row.isOnline);
    addColumn(writes, "last_seen_at", row.lastSeenAt);
    return writes;
}

QString quoted(const QString &identifier) {
    // Quotes inside the identifier are not escaped, so this is fit only for the fixed table and
    // column names of this file, not for text from outside.
    return QLatin1Char('"') + identifier + QLatin1Char('"');
}

// Inserts the present columns; on a conflict on `key` updates the existing row
// with the same columns. Names come from the fixed lists above; every value is
// a bound parameter.
void upsert(SqliteConnection &connection, const QString &table, const QString &key,
            const RowWrites &writes) {
    QStringList names, params, updates;
    for (qsizetype i = 0; i < writes.size(); ++i) {
        const QString name = quoted(writes[i].name);
        names << name;
        // SQLite numbers its parameters from 1, so the write at index 0 is ?1. The binding loop
        // below uses the same i + 1, which ties each value to its name.
        params << QStringLiteral("?%1").arg(i + 1);
        // "excluded" is the row the INSERT tried to add. With app_id and version present, the
        // clause reads "app_id" = excluded."app_id", "version" = excluded."version", and the other
        // columns of an existing row stay as they are.
        updates << QStringLiteral("%1 = excluded.%1").arg(name);
    }
    const QString sql =
        QStringLiteral("INSERT INTO %1 (%2) VALUES (%3) ON CONFLICT (%4) DO UPDATE SET %5")
            .arg(quoted(table), names.join(QStringLiteral(", ")), params.join(QStringLiteral(", ")),
                 quoted(key), updates.join(QStringLiteral(", ")));
    SqliteStatement &statement = connection.prepared(sql);
    // The statement is held by reference and outlives this call, so it is reset on every way out,
    // also when bind() or step() throws. Left in mid-run, it could keep a lock and get in the way
    // of its next use.
    const auto done = qScopeGuard([&statement] { statement.reset(); });
    for (qsizetype i = 0; i < writes.size(); ++i)
        statement.bind(int(i + 1), writes[i].value);
    statement.step();
}

// Runs one statement that takes text parameters and returns the changed rows.
int change(SqliteConnection &connection, const QString &sql, const QStringList &params) {
    SqliteStatement &statement = connection.prepared(sql);
    const auto done = qScopeGuard([&statement] { statement.reset(); });
    for (qsizetype i = 0; i < params.size(); ++i)
        statement.bind(int(i + 1), params[i]);
    statement.step();
    // The count belongs to the latest write on the connection, so it is read before anything else
    // runs there. The single database thread keeps other operations from slipping in between.
    return connection.changes();
}

// Runs `work` in one transaction: what one action writes is one commit (one
// log append and, where the log is synced, one sync), and nothing of it stays
// when a part fails.
template <typename Work> auto inTransaction(SqliteConnection &connection, const Work &work) {
    // IMMEDIATE takes the write lock at the start. Another process holding the lock is therefore
    // met here, before any part of the work has run, and not halfway through at the first write.
    connection.prepared(QStringLiteral("BEGIN IMMEDIATE;")).step();
    try {
        auto result = work();
        // The commit stands inside the try block so that a failed commit is rolled back like
        // failed work and does not leave the transaction open for the next operation.
        connection.prepared(QStringLiteral("COMMIT;")).step();
        return result;
    } catch (...) {
        // SQLite may have rolled back already (a full disk, an I/O error): the
        // caller hears of the first failure, which says what went wrong.
        try {
            connection.prepared(QStringLiteral("ROLLBACK;")).step();
        } catch (const DatabaseError &) {
        }
        throw;
    }
}

// Index 0 is the result and index 1 the exception. Carrying the exception as an ordinary value
// brings its exact type, such as DatabaseError, across the thread boundary.
template <typename T> using Outcome = std::variant<T, std::exception_ptr>;

// Hands `work` to the database thread, opening the file first when needed.
// The future holds the work's result or its exception.
template <typename Work>
auto submit(QThreadPool *pool, const std::shared_ptr<DatabaseWorker> &worker, const Work &work)
    -> QFuture<Outcome<std::invoke_result_t<const Work &, SqliteConnection &>>> {
    using Result = Outcome<std::invoke_result_t<const Work &, SqliteConnection &>>;
    // The closure holds its own copies of the shared pointer and of the work, so neither depends
    // on the caller's stack while it waits in the queue.
    return QtConcurrent::run(pool, [worker, work]() -> Result {
        try {
            // This stands outside the inner try: a failure to open goes straight to the caller and
            // is not answered by the switch to memory below.
            worker->ensureOpen();
            try {
                return Result(std::in_place_index<0>, work(worker->connection()));
            } catch (const DatabaseError &error) {
                // A file that stopped taking writes: the session goes on in
                // memory, this statement included.
                if (!worker->carryOnInMemory(error.sqliteCode()))
                    throw;
            }
            // The whole closure runs a second time, now on the connection that carryOnInMemory()
            // left in place. Work handed to submit() must therefore be repeatable: it may not use
            // up its captures or count on being run once. A failure in this second run goes to the
            // caller.
            return Result(std::in_place_index<0>, work(worker->connection()));
        } catch (...) {
            return Result(std::in_place_index<1>, std::current_exception());
        }
    });
}

// The result of finished work, or its exception rethrown on this thread.
template <typename T> T unwrap(Outcome<T> outcome) {
    // The exception surfaces in the coroutine that awaited the future, so statements after
    // unwrap(), the change signals among them, are skipped when the work failed.
    if (outcome.index() == 1)
        std::rethrow_exception(std::get<1>(outcome));
    return std::get<0>(std::move(outcome));
}

} // namespace

AppDatabase::AppDatabase(QObject *parent)
    : AppDatabase(DirectoryLookup(&Paths::appSupportDir), parent) {}

// The worker gets a directory lookup and an empty path here; the constructor that takes a file
// path passes no lookup instead.
AppDatabase::AppDatabase(DirectoryLookup lookup, QObject *parent)
    : QObject(parent)
    , m_worker(std::make_shared<DatabaseWorker>(std::move(lookup), QString(),
                                                Config::instance().timings.databaseBusyTimeout)) {
    setUp();
}

AppDatabase::AppDatabase(const QString &filePath, QObject *parent)
    : QObject(parent)
    , m_worker(std::make_shared<DatabaseWorker>(nullptr, filePath,
                                                Config::instance().timings.databaseBusyTimeout)) {
    setUp();
}

void AppDatabase::setUp() {
    // With one thread, operations run one at a time in the order they were submitted. The code
    // relies on this in several places: changes() is read without a lock, and a sync queued after
    // a write runs after it. More threads would break both.
    m_pool.setMaxThreadCount(1);
    m_pool.setExpiryTimeout(-1); // the connection belongs to one thread for good
    // The worker's thread tells this one; the destructor waits for the
    // worker, and what it posted dies with this object.
    m_worker->setListener([this] {
        // The queued connection makes the signal fire from this object's own event loop, not on
        // the thread that called the listener.
        QMetaObject::invokeMethod(this, &AppDatabase::conditionChanged, Qt::QueuedConnection);
    });
}

// Records in installed_apps must survive a power cut: losing one would hide an
// installed application from the library and the update check. Their commit
// (synchronous=NORMAL) is already safe against a crash of the client; right
// after it, the database thread syncs the log to disk. Doing that after the
// caller resumed keeps the fsync, which on some file systems waits for the
// installer just written to reach the disk, out of the install's way. The
// friends cache is rebuilt from the backend and needs no such step.
void AppDatabase::syncSoon() {
    const auto work = [](SqliteConnection &connection) {
        connection.syncLog();
        // The value means nothing, but submit() stores the result in a variant, which cannot hold
        // void.
        return 0;
    };
    // Nobody waits: a failure leaves the commit safe against a crash, and the
    // next checkpoint syncs it.
    submit(&m_pool, m_worker, work);
}

AppDatabase::~AppDatabase() {
    // Waiting must come first: the queue still holds work that uses the connection, and only once
    // it is drained can this thread close the connection without a race.
    m_pool.waitForDone();
    m_worker->connection().close();
}

// Each operation names its closure and its future before awaiting: g++ 12
// destroys closure temporaries inside a co_await expression twice.

QCoro::Task<> AppDatabase::upsertApp(InstalledAppsCompanion row) {
    // Checked before anything is queued, so a row that is refused here leaves the database
    // untouched.
    row.validateForInsert();
    const auto work = [writes = writesOf(row)](SqliteConnection &connection) {
        upsert(connection, kInstalledApps, QStringLiteral("app_id"), writes);
        return connection.changes();
    };
    // The object may be destroyed while the coroutine is suspended. After the co_await no member
    // may be touched until this pointer has been checked; the same pattern guards the other
    // operations that emit a signal.
    QPointer<AppDatabase> self(this);
    auto future = submit(&m_pool, m_worker, work);
    // Queued before the await, while this object certainly exists. The pool's order puts the sync
    // behind the write, and the caller resumes after the write without waiting for the sync.
    syncSoon();
    unwrap(co_await future);
    if (self)
        Q_EMIT installedAppsChanged();
}

QCoro::Task<int> AppDatabase::removeApp(QString appId) {
    const auto work = [appId](SqliteConnection &connection) {
        return change(connection,
                      QStringLiteral(R"(DELETE FROM "installed_apps" WHERE "app_id" = ?1)"),
                      {appId});
    };
    QPointer<AppDatabase> self(this);
    auto future = submit(&m_pool, m_worker, work);
    syncSoon();
    // 0 means that no row had this id, which is not treated as an error.
    const int removed = unwrap(co_await future);
    // No row changed means the list is what it was: nothing to deliver.
    if (removed > 0 && self)
        Q_EMIT installedAppsChanged();
    co_return removed;
}

QCoro::Task<std::optional<InstalledApp>> AppDatabase::getInstalledApp(QString appId) {
    const auto work = [appId](SqliteConnection &connection) -> std::optional<InstalledApp> {
        // This statement is a local object of the closure, unlike the references that prepared()
        // returns, so the early return below needs no reset guard.
        SqliteStatement statement = connection.prepare(
            kSelectInstalledApps + QStringLiteral(R"( WHERE "app_id" = ?1)"), kInstalledApps);
        statement.bind(1, appId);
        // A missing app yields an empty optional; only a failure of the database reaches the
        // caller as an exception.
        if (!statement.step())
            return std::nullopt;
        return readInstalledApp(statement);
    };
    auto future = submit(&m_pool, m_worker, work);
    co_return unwrap(co_await future);
}

QCoro::Task<QList<InstalledApp>> AppDatabase::getAllInstalled() {
    const auto work = [](SqliteConnection &connection) {
        // The query has no ORDER BY, so SQLite promises no order of the rows. A caller that needs
        // one has to sort.
        SqliteStatement statement = connection.prepare(kSelectInstalledApps, kInstalledApps);
        QList<InstalledApp> apps;
        while (statement.step())
            apps.append(readInstalledApp(statement));
        return apps;
    };
    auto future = submit(&m_pool, m_worker, work);
    co_return unwrap(co_await future);
}

// Updates an existing row only: an unknown app gives 0, creates nothing and emits no signal.
// SQLite counts matched rows even if their values stay the same, so marking the same version again
// still returns 1 and emits the signal.
QCoro::Task<int> AppDatabase::markHasUpdate(QString appId, QString latestVersion) {
    const auto work = [appId, latestVersion](SqliteConnection &connection) {
        return change(connection,
                      QStringLiteral(R"(UPDATE "installed_apps" SET "has_update" = 1, )"
                                     R"("latest_version" = ?1 WHERE "app_id" = ?2)"),
                      {latestVersion, appId});
    };
    QPointer<AppDatabase> self(this);
    auto future = submit(&m_pool, m_worker, work);
    syncSoon();
    const int updated = unwrap(co_await future);
    if (updated > 0 && self)
        Q_EMIT installedAppsChanged();
    co_return updated;
}

QCoro::Task<> AppDatabase::savePendingDownload(PendingDownload row) {
    // Unlike the partial rows of upsertApp(), this one always names every column. A second save
    // for the same app replaces the whole record, and a missing checksum clears a stored one with
    // NULL.
    const RowWrites writes{
        {QStringLiteral("app_id"), row.appId},
        {QStringLiteral("app_slug"), row.appSlug},
        {QStringLiteral("app_name"), row.appName},
        {QStringLiteral("version"), row.version},
        {QStringLiteral("license_key"), row.licenseKey},
        {QStringLiteral("checksum_sha256"),
         row.checksumSha256 ? SqlValue(*row.checksumSha256) : SqlValue(nullptr)},
        {QStringLiteral("url"), row.url},
        {QStringLiteral("folder"), row.folder},
        {QStringLiteral("file_name"), row.fileName},
        {QStringLiteral("validator"), row.validator},
        {QStringLiteral("total_bytes"), row.totalBytes},
        {QStringLiteral("started_at"), toEpochSeconds(row.startedAt)},
    };
    const auto work = [writes](SqliteConnection &connection) {
        upsert(connection, kPendingDownloads, QStringLiteral("app_id"), writes);
        return connection.changes();
    };
    QPointer<AppDatabase> self(this);
    // No syncSoon() follows, so this commit does not get the extra log sync that changes to
    // installed_apps receive.
    auto future = submit(&m_pool, m_worker, work);
    unwrap(co_await future);
    if (self)
        Q_EMIT pendingDownloadsChanged();
}

QCoro::Task<std::optional<PendingDownload>> AppDatabase::getPendingDownload(QString appId) {
    const auto work = [appId](SqliteConnection &connection) -> std::optional<PendingDownload> {
        // The appended WHERE begins with a space because the select text ends directly after the
        // table name.
        SqliteStatement statement = connection.prepare(
            kSelectPendingDownloads + QStringLiteral(R"( WHERE "app_id" = ?1)"), kPendingDownloads);
        statement.bind(1, appId);
        if (!statement.step())
            return std::nullopt;
        return readPendingDownload(statement);
    };
    auto future = submit(&m_pool, m_worker, work);
    co_return unwrap(co_await future);
}

QCoro::Task<QList<PendingDownload>> AppDatabase::getAllPendingDownloads() {
    const auto work = [](SqliteConnection &connection) {
        SqliteStatement statement = connection.prepare(kSelectPendingDownloads, kPendingDownloads);
        QList<PendingDownload> downloads;
        while (statement.step())
            downloads.append(readPendingDownload(statement));
        return downloads;
    };
    auto future = submit(&m_pool, m_worker, work);
    co_return unwrap(co_await future);
}

QCoro::Task<int> AppDatabase::removePendingDownload(QString appId) {
    const auto work = [appId](SqliteConnection &connection) {
        return change(connection,
                      QStringLiteral(R"(DELETE FROM "pending_downloads" WHERE "app_id" = ?1)"),
                      {appId});
    };
    QPointer<AppDatabase> self(this);
    auto future = submit(&m_pool, m_worker, work);
    const int removed = unwrap(co_await future);
    // Removing a download that is not recorded returns 0 and stays silent, so listeners do not
    // reload an unchanged list.
    if (removed > 0 && self)
        Q_EMIT pendingDownloadsChanged();
    co_return removed;
}

QCoro::Task<> AppDatabase::saveUpdateHold(UpdateHold row) {
    // Both settings are written each time. A caller that changes only the pause must pass the
    // skipped version along, or the stored one is cleared to NULL.
    const RowWrites writes{
        {QStringLiteral("app_id"), row.appId},
        {QStringLiteral("skipped_version"),
         row.skippedVersion ? SqlValue(*row.skippedVersion) : SqlValue(nullptr)},
        {QStringLiteral("paused_until"),
         row.pausedUntil ? SqlValue(toEpochSeconds(*row.pausedUntil)) : SqlValue(nullptr)},
    };
    const auto work = [writes](SqliteConnection &connection) {
        // The table has to exist before upsert() prepares its statement, because SQLite resolves
        // table names at that point. Creating it inside the closure also covers a rerun in memory,
        // where the table may not exist yet.
        connection.exec(kCreateUpdateHolds);
        upsert(connection, kUpdateHolds, QStringLiteral("app_id"), writes);
        return connection.changes();
    };
    QPointer<AppDatabase> self(this);
    auto future = submit(&m_pool, m_worker, work);
    unwrap(co_await future);
    if (self)
        Q_EMIT updateHoldsChanged();
}

QCoro::Task<QList<UpdateHold>> AppDatabase::getAllUpdateHolds() {
    const auto work = [](SqliteConnection &connection) {
        // Reading creates the table as well, so a client that never saved a hold gets an empty
        // list and not an error about a missing table.
        connection.exec(kCreateUpdateHolds);
        SqliteStatement statement = connection.prepare(kSelectUpdateHolds, kUpdateHolds);
        QList<UpdateHold> holds;
        while (statement.step())
            holds.append(readUpdateHold(statement));
        return holds;
    };
    auto future = submit(&m_pool, m_worker, work);
    co_return unwrap(co_await future);
}

QCoro::Task<int> AppDatabase::removeUpdateHold(QString appId) {
    const auto work = [appId](SqliteConnection &connection) {
        // Needed for a removal that comes before the first save: the DELETE then finds an empty
        // table and returns 0.
        connection.exec(kCreateUpdateHolds);
        return change(connection,
                      QStringLiteral(R"(DELETE FROM "update_holds" WHERE "app_id" = ?1)"), {appId});
    };
    QPointer<AppDatabase> self(this);
    auto future = submit(&m_pool, m_worker, work);
    const int removed = unwrap(co_await future);
    if (removed > 0 && self)
        Q_EMIT updateHoldsChanged();
    co_return removed;
}

QCoro::Task<QList<CachedContact>> AppDatabase::getAllCachedContacts() {
    const auto work = [](SqliteConnection &connection) {
        SqliteStatement statement = connection.prepare(kSelectCachedContacts, kCachedContacts);
        QList<CachedContact> contacts;
        while (statement.step())
            contacts.append(readCachedContact(statement));
        return contacts;
    };
    auto future = submit(&m_pool, m_worker, work);
    co_return unwrap(co_await future);
}

QCoro::Task<std::optional<CachedContact>> AppDatabase::getCachedContact(QString userId) {
    const auto work = [userId](SqliteConnection &connection) -> std::optional<CachedContact> {
        // The table name passed beside the SQL has to be the one the query reads from, here
        // cached_contacts.
        SqliteStatement statement = connection.prepare(
            kSelectCachedContacts + QStringLiteral(R"( WHERE "user_id" = ?1)"), kCachedContacts);
        statement.bind(1, userId);
        if (!statement.step())
            return std::nullopt;
        return readCachedContact(statement);
    };
    auto future = submit(&m_pool, m_worker, work);
    co_return unwrap(co_await future);
}

QCoro::Task<> AppDatabase::upsertContact(CachedContactsCompanion row) {
    row.validateForInsert();
    // The columns are encoded on the calling thread, and the database thread only binds the
    // finished values. Contacts that the partial row leaves incomplete keep their stored columns
    // on a conflict.
    const auto work = [writes = writesOf(row)](SqliteConnection &connection) {
        upsert(connection, kCachedContacts, QStringLiteral("user_id"), writes);
        return connection.changes();
    };
    auto future = submit(&m_pool, m_worker, work);
    unwrap(co_await future);
}

QCoro::Task<int> AppDatabase::upsertContacts(QList<CachedContactsCompanion> rows) {
    QList<RowWrites> writes;
    writes.reserve(rows.size());
    // The whole batch is checked and encoded before any of it is queued, so one refused row stops
    // the call with nothing written.
    for (const CachedContactsCompanion &row : std::as_const(rows)) {
        row.validateForInsert();
        writes.append(writesOf(row));
    }
    // An empty batch ends here without opening the database or taking the write lock for an empty
    // transaction.
    if (writes.isEmpty())
        co_return 0;
    // The list is moved in to avoid a copy, but the closure only reads it, so a rerun after the
    // switch to memory sees the same rows.
    const auto work = [writes = std::move(writes)](SqliteConnection &connection) {
        return inTransaction(connection, [&connection, &writes] {
            int changed = 0;
            for (const RowWrites &row : writes) {
                upsert(connection, kCachedContacts, QStringLiteral("user_id"), row);
                // changes() covers only the latest statement, so the counts are added up row by
                // row. An insert and an update both count 1: three rows of which two name the same
                // user give 3, and the later of those two wins in the columns it carries.
                changed += connection.changes();
            }
            return changed;
        });
    };
    auto future = submit(&m_pool, m_worker, work);
    co_return unwrap(co_await future);
}

QCoro::Task<int> AppDatabase::forgetContact(QString userId) {
    const auto work = [userId](SqliteConnection &connection) {
        // The contact and the messages exchanged with them go in one transaction, so a failure of
        // the second delete also brings the contact back.
        return inTransaction(connection, [&connection, &userId] {
            const int removed = change(
                connection, QStringLiteral(R"(DELETE FROM "cached_contacts" WHERE "user_id" = ?1)"),
                {userId});
            change(connection,
                   QStringLiteral(R"(DELETE FROM "cached_messages" WHERE "peer_id" = ?1)"),
                   {userId});
            // Only the contact row is counted. For a user who is not in the contacts cache the
            // result is 0, even if messages were deleted.
            return removed;
        });
    };
    auto future = submit(&m_pool, m_worker, work);
    co_return unwrap(co_await future);
}

} // namespace dovrek
