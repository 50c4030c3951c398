/*
 * Owns one SQLite handle from open to close and runs statements on it. The handle is stored only
 * once opening has succeeded, so a failed open leaves the connection closed and may be retried.
 */
#include "SqliteConnection.h"

#include "core/db/DatabaseError.h"

#include <sqlite3.h>

namespace dovrek {

SqliteConnection::~SqliteConnection() {
    close();
}

void SqliteConnection::open(const QString &path, std::chrono::milliseconds busyTimeout) {
    close();
    sqlite3 *db = nullptr;
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        const int code = db ? sqlite3_extended_errcode(db) : rc;
        const QString message = QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
        // SQLite usually hands out a handle even when opening fails, and it must still be closed,
        // but only after its error text has been copied.
        sqlite3_close(db);
        throw DatabaseError(code, QStringLiteral("%1: %2").arg(message, path));
    }
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, int(busyTimeout.count()));
    m_db = db;
}

void SqliteConnection::close() {
    if (!m_db)
        return;
    // The v2 form tolerates statements not yet finalized: SQLite frees the handle when the last of
    // them goes.
    sqlite3_close_v2(m_db);
    m_db = nullptr;
}

void SqliteConnection::exec(const QString &sql) {
    // Only the first statement in `sql` is compiled, so each call should carry exactly one.
    SqliteStatement statement(m_db, sql);
    while (statement.step()) {
    }
}

SqliteStatement SqliteConnection::prepare(const QString &sql, QString table) {
    return SqliteStatement(m_db, sql, std::move(table));
}

void SqliteConnection::syncLog() {
    if (!m_db)
        return;
    sqlite3_file *log = nullptr;
    if (sqlite3_file_control(m_db, "main", SQLITE_FCNTL_JOURNAL_POINTER, &log) != SQLITE_OK ||
        !log || !log->pMethods)
        return; // no log open: nothing written since the last checkpoint
    // Calls the log file's own sync method, which leaves the log's content and the main database
    // file untouched.
    const int rc = log->pMethods->xSync(log, SQLITE_SYNC_NORMAL);
    if (rc != SQLITE_OK)
        throw DatabaseError(rc, QStringLiteral("Cannot sync the database log: %1")
                                    .arg(QString::fromUtf8(sqlite3_errstr(rc))));
}

int SqliteConnection::changes() const {
    return sqlite3_changes(m_db);
}

} // namespace dovrek
