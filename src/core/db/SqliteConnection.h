#pragma once

#include "core/db/SqliteStatement.h"

#include <QHash>
#include <QString>

#include <chrono>
#include <cstddef>
#include <memory>
#include <unordered_map>

struct sqlite3;

namespace dovrek {

// An open SQLite file, used by one thread at a time. Every failure throws a
// DatabaseError carrying SQLite's message.
class SqliteConnection {
public:
    SqliteConnection() = default;
    ~SqliteConnection();
    SqliteConnection(const SqliteConnection &) = delete;
    SqliteConnection &operator=(const SqliteConnection &) = delete;

    // Opens (or creates) the file at `path`, which is taken literally (no URI
    // names). While another process holds a lock, statements wait up to
    // `busyTimeout` before failing with "database is locked".
    void open(const QString &path, std::chrono::milliseconds busyTimeout);
    // Opens a database in memory holding a copy of what the file at `copyOf`
    // holds, when it can be read (empty otherwise); the file is only read.
    void openInMemory(const QString &copyOf, std::chrono::milliseconds busyTimeout);
    // Goes on in memory with a copy of the open file, which is closed.
    void moveToMemory(std::chrono::milliseconds busyTimeout);
    void close();
    bool isOpen() const { return m_db != nullptr; }

    // Runs SQL that takes no parameters and whose rows are not needed.
    void exec(const QString &sql);
    SqliteStatement prepare(const QString &sql, QString table = {});
    // The statement for `sql`, compiled once for the life of the connection
    // and handed out reset, with no parameter bound. For statements that run
    // to their end (writes, BEGIN, COMMIT): one left on a row would hold its
    // read snapshot until its next use.
    SqliteStatement &prepared(const QString &sql);
    // Rows changed by the last INSERT, UPDATE or DELETE.
    int changes() const;
    // Syncs the write-ahead log to disk, so that commits made with
    // synchronous=NORMAL survive a power cut. Without a checkpoint: one
    // would make the next commit restart the log, and sync it again.
    void syncLog();

private:
    sqlite3 *m_db = nullptr;
    // The SQL comes from the client's fixed statements; the bound keeps a
    // caller that builds many apart from growing it without end.
    static constexpr std::size_t kMostPrepared = 64;
    std::unordered_map<QString, std::unique_ptr<SqliteStatement>> m_prepared;
};

} // namespace dovrek
