// Single-row writes under the journal modes the local database could use, and
// through AppDatabase itself (one statement per worker round trip). Prints
// seconds per run and the ratio to the rollback journal measured in the same
// run. With --contacts, only the AppDatabase contact writes run, printed as
// "seconds=" (db_bench.sh sets them against the sqlite3 shell): with
// --batch N they go as the friends refresh writes them, N rows to an action,
// each action one call and one transaction; without, one call and one commit
// a row.
//
//   bench_db_journal [rows=500] [directory=current directory] [--contacts [--batch N]]
//
// The directory should be on the disk the client would use: on tmpfs every
// fsync is free and the modes look alike.

#include "core/db/AppDatabase.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <QCoroTask>

#include <sqlite3.h>

#include <cstdio>
#include <utility>

using namespace dovrek;

namespace {

// The CHECK lets is_online hold only 0 or 1, which is why rawRun can bind its pass number there; a
// third pass would break the constraint.
const char *kSchema =
    R"(CREATE TABLE IF NOT EXISTS "cached_contacts" ("user_id" TEXT NOT NULL, "display_name" TEXT NOT NULL, "email" TEXT NOT NULL, "avatar_url" TEXT NULL, "is_online" INTEGER NOT NULL DEFAULT 0 CHECK ("is_online" IN (0, 1)), "last_seen_at" INTEGER NOT NULL, PRIMARY KEY ("user_id")))";
// The conflict clause turns a repeated user_id into an update in place, so the same statement
// serves both passes. avatar_url is a literal NULL, not a parameter, and the update leaves it
// alone.
const char *kUpsert =
    R"(INSERT INTO "cached_contacts" ("user_id", "display_name", "email", "avatar_url", "is_online", "last_seen_at") VALUES (?1, ?2, ?3, NULL, ?4, ?5) ON CONFLICT ("user_id") DO UPDATE SET "display_name" = excluded."display_name", "email" = excluded."email", "is_online" = excluded."is_online", "last_seen_at" = excluded."last_seen_at")";

// A step that returns a row or finishes counts as success along with SQLITE_OK. Anything else ends
// the process with status 1, so callers carry on without an error path.
void check(int rc, sqlite3 *db) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
        std::exit(1);
    }
}

// Every row written twice (an insert, then an update), each in its own commit.
double rawRun(const QString &path, const char *journal, const char *synchronous, int rows) {
    sqlite3 *db = nullptr;
    check(sqlite3_open(path.toUtf8().constData(), &db), db);
    check(sqlite3_exec(db, QByteArray("PRAGMA journal_mode = ").append(journal).constData(),
                       nullptr, nullptr, nullptr),
          db);
    check(sqlite3_exec(db, QByteArray("PRAGMA synchronous = ").append(synchronous).constData(),
                       nullptr, nullptr, nullptr),
          db);
    check(sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr), db);
    sqlite3_stmt *stmt = nullptr;
    // Prepared after the schema exists, because SQLite resolves table and column names here.
    // Compiling once also keeps SQL parsing out of the timed loop.
    check(sqlite3_prepare_v2(db, kUpsert, -1, &stmt, nullptr), db);
    QElapsedTimer timer;
    timer.start();
    // No transaction is opened, so each step commits on its own. Pass 0 inserts user0, user1 and
    // so on; pass 1 meets the same ids and updates them. With 500 rows that makes 1000 commits.
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < rows; ++i) {
            const QByteArray id = "user" + QByteArray::number(i);
            // SQLITE_TRANSIENT makes SQLite copy the id, whose buffer dies with this iteration.
            // The literals below outlive the statement and can be bound as static.
            sqlite3_bind_text(stmt, 1, id.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(stmt, 2, "Name", -1, SQLITE_STATIC);
            sqlite3_bind_text(stmt, 3, "mail@example.test", -1, SQLITE_STATIC);
            sqlite3_bind_int(stmt, 4, pass);
            sqlite3_bind_int64(stmt, 5, 1700000000 + i);
            check(sqlite3_step(stmt), db);
            // The statement must be reset before its parameters can be bound again for the next
            // row.
            sqlite3_reset(stmt);
        }
    }
    // Read before the cleanup, so the checkpoint SQLite may run when a WAL database closes is not
    // counted.
    const double seconds = timer.nsecsElapsed() / 1e9;
    // Finalized first, since sqlite3_close refuses to close a connection that still has
    // statements.
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return seconds;
}

CachedContactsCompanion contactRow(int i, int pass) {
    CachedContactsCompanion row;
    row.userId = QStringLiteral("id%1").arg(i);
    row.displayName = QStringLiteral("Name");
    row.email = QStringLiteral("mail@example.test");
    row.avatarUrl = std::nullopt;
    row.isOnline = pass == 1;
    row.lastSeenAt = QDateTime::fromSecsSinceEpoch(1700000000 + i);
    return row;
}

// batch 0: one upsertContact (or upsertApp) a row; otherwise upsertContacts
// with `batch` rows at a time.
QCoro::Task<double> appDatabaseRun(const QString &path, int rows, bool installedApps,
                                   int batch = 0) {
    AppDatabase db(path);
    co_await db.getAllInstalled(); // open and migrate outside the timing
    QElapsedTimer timer;
    timer.start();
    for (int pass = 0; pass < 2; ++pass) {
        QList<CachedContactsCompanion> action;
        for (int i = 0; i < rows; ++i) {
            if (installedApps) {
                const QString id = QStringLiteral("id%1").arg(i);
                co_await db.upsertApp(InstalledAppsCompanion::registration(
                    id, id, QStringLiteral("Name"), QStringLiteral("1.0.%1").arg(pass),
                    QStringLiteral("/apps/") + id, QStringLiteral("KEY"),
                    QDateTime::fromSecsSinceEpoch(1700000000 + i)));
            } else if (batch == 0) {
                co_await db.upsertContact(contactRow(i, pass));
            } else {
                action.append(contactRow(i, pass));
                if (action.size() == batch || i == rows - 1)
                    co_await db.upsertContacts(std::exchange(action, {}));
            }
        }
    }
    co_return timer.nsecsElapsed() / 1e9;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    const bool contactsOnly = args.removeAll(QStringLiteral("--contacts")) > 0;
    int batch = 0;
    if (const qsizetype at = args.indexOf(QStringLiteral("--batch"));
        at > 0 && at + 1 < args.size()) {
        batch = args[at + 1].toInt();
        args.remove(at, 2);
    }
    const int rows = args.size() > 1 ? args[1].toInt() : 500;
    const QString base = args.size() > 2 ? args[2] : QDir::currentPath();
    QTemporaryDir dir(base + QStringLiteral("/bench_db_XXXXXX"));
    if (!dir.isValid() || rows <= 0 || batch < 0) {
        std::fprintf(stderr,
                     "usage: bench_db_journal [rows] [directory] [--contacts [--batch N]]\n");
        return 2;
    }
    if (contactsOnly) {
        const double s = QCoro::waitFor(
            appDatabaseRun(dir.filePath(QStringLiteral("app.db")), rows, false, batch));
        std::printf("seconds=%.6f\n", s);
        return 0;
    }
    std::printf("%d rows, each inserted then updated (%d commits) in %s\n", rows, 2 * rows,
                qPrintable(dir.path()));

    struct Mode {
        const char *name;
        const char *journal;
        const char *synchronous;
    };
    const Mode modes[] = {{"rollback journal, synchronous=FULL", "DELETE", "FULL"},
                          {"WAL, synchronous=FULL", "WAL", "FULL"},
                          {"WAL, synchronous=NORMAL", "WAL", "NORMAL"}};
    double baseline = 0;
    int n = 0;
    for (const Mode &mode : modes) {
        const double s = rawRun(dir.filePath(QStringLiteral("raw%1.db").arg(n++)), mode.journal,
                                mode.synchronous, rows);
        if (baseline == 0)
            baseline = s;
        std::printf("%-52s %8.3f s  %7.1f us/commit  x%.1f\n", mode.name, s, s * 1e6 / (2 * rows),
                    baseline / s);
    }
    const struct {
        const char *name;
        bool installedApps;
    } runs[] = {{"AppDatabase upsertContact (WAL, NORMAL)", false},
                {"AppDatabase upsertApp (WAL, log synced after each)", true}};
    for (const auto &run : runs) {
        const double s = QCoro::waitFor(appDatabaseRun(
            dir.filePath(QStringLiteral("app%1.db").arg(n++)), rows, run.installedApps));
        std::printf("%-52s %8.3f s  %7.1f us/commit  x%.1f\n", run.name, s, s * 1e6 / (2 * rows),
                    baseline / s);
    }
    return 0;
}
