/*
 * Owns one SQLite handle, which points at a file or at a database in memory, and the cache of
 * statements compiled against it. Each way of opening sets the handle only once the new database
 * is usable, so a failed opening leaves the connection closed. Cached statements belong to the
 * current handle and are therefore dropped before it is closed or replaced.
 */
#include "SqliteConnection.h"

#include "core/db/DatabaseError.h"

#include <QUrl>

#include <sqlite3.h>

namespace dovrek {

namespace {

sqlite3 *openMemory(std::chrono::milliseconds busyTimeout) {
    sqlite3 *db = nullptr;
    const int rc =
        sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_close(db);
        throw DatabaseError(rc, QStringLiteral("Cannot open a database in memory: %1")
                                    .arg(QString::fromUtf8(sqlite3_errstr(rc))));
    }
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, int(busyTimeout.count()));
    return db;
}

// Copies the whole of `from` into `to`; false when `from` cannot be read.
bool copyInto(sqlite3 *from, sqlite3 *to) {
    // The backup API copies page by page, so schema, rows and user_version arrive together. A step
    // of -1 takes all pages at once, and only SQLITE_DONE means that the copy is whole.
    sqlite3_backup *backup = sqlite3_backup_init(to, "main", from, "main");
    if (!backup)
        return false;
    const int rc = sqlite3_backup_step(backup, -1);
    sqlite3_backup_finish(backup);
    return rc == SQLITE_DONE;
}

} // namespace

SqliteConnection::~SqliteConnection() {
    close();
}

void SqliteConnection::open(const QString &path, std::chrono::milliseconds busyTimeout) {
    close();
    sqlite3 *db = nullptr;
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite usually hands back a handle even when opening fails. The code and message are
        // read from it first, because closing it frees them.
        const int code = db ? sqlite3_extended_errcode(db) : rc;
        const QString message = QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
        sqlite3_close(db);
        throw DatabaseError(code, QStringLiteral("%1: %2").arg(message, path));
    }
    // Later failures carry detailed codes: 1544 (read-only directory) masked with 0xff gives 8,
    // SQLITE_READONLY, which is how DatabaseWorker sorts them.
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, int(busyTimeout.count()));
    m_db = db;
}

void SqliteConnection::openInMemory(const QString &copyOf, std::chrono::milliseconds busyTimeout) {
    close();
    sqlite3 *memory = openMemory(busyTimeout);
    // On a read-only volume a file in WAL mode whose shared-memory file is
    // missing opens only as one that nobody changes.
    for (const char *mode : {"?mode=ro", "?mode=ro&immutable=1"}) {
        // Encoding the path keeps a "?" or "#" in a folder name from being taken for the start of
        // the URI's parameters.
        const QByteArray uri = QUrl::fromLocalFile(copyOf).toEncoded() + mode;
        sqlite3 *file = nullptr;
        const bool copied =
            sqlite3_open_v2(uri.constData(), &file, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI,
                            nullptr) == SQLITE_OK &&
            copyInto(file, memory);
        sqlite3_close(file);
        if (copied)
            break;
    }
    m_db = memory;
}

void SqliteConnection::moveToMemory(std::chrono::milliseconds busyTimeout) {
    // Made first, so that a failure here throws while the file is still open and in use.
    sqlite3 *memory = openMemory(busyTimeout);
    // The file's statements would keep reading it, and hold the copy back.
    m_prepared.clear();
    if (m_db)
        copyInto(m_db, memory);
    close();
    m_db = memory;
}

void SqliteConnection::close() {
    m_prepared.clear();
    if (!m_db)
        return;
    // With close_v2, a statement from prepare() that is still alive delays the real closing until
    // it is finalized.
    sqlite3_close_v2(m_db);
    m_db = nullptr;
}

void SqliteConnection::exec(const QString &sql) {
    SqliteStatement statement(m_db, sql);
    while (statement.step()) {
    }
}

SqliteStatement SqliteConnection::prepare(const QString &sql, QString table) {
    return SqliteStatement(m_db, sql, std::move(table));
}

SqliteStatement &SqliteConnection::prepared(const QString &sql) {
    auto found = m_prepared.find(sql);
    if (found == m_prepared.end()) {
        // The 65th distinct text empties the whole cache, so a reference from an earlier call must
        // not be kept across this one.
        if (m_prepared.size() >= kMostPrepared)
            m_prepared.clear();
        auto statement = std::make_unique<SqliteStatement>(m_db, sql);
        found = m_prepared.emplace(sql, std::move(statement)).first;
    } else {
        found->second->reset();
    }
    return *found->second;
}

void SqliteConnection::syncLog() {
    if (!m_db)
        return;
    sqlite3_file *log = nullptr;
    if (sqlite3_file_control(m_db, "main", SQLITE_FCNTL_JOURNAL_POINTER, &log) != SQLITE_OK ||
        !log || !log->pMethods)
        return; // no log open: nothing written since the last checkpoint
    const int rc = log->pMethods->xSync(log, SQLITE_SYNC_NORMAL);
    if (rc != SQLITE_OK)
        throw DatabaseError(rc, QStringLiteral("Cannot sync the database log: %1")
                                    .arg(QString::fromUtf8(sqlite3_errstr(rc))));
}

int SqliteConnection::changes() const {
    return sqlite3_changes(m_db);
}

} // namespace dovrek
