#pragma once

#include "core/db/SqliteConnection.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>

namespace dovrek {

// The state that lives on the database thread: where the file is, and the
// connection once it is open. Opening checks the file and brings it to the
// current schema. A file that is not a database or fails SQLite's quick
// check is moved aside ("dovrek.db.damaged-<UTC time>", with its -wal and
// -shm) and a new one made. A file that cannot be written (read-only file or
// folder, a full disk), at the opening or at any write later, leaves the
// session running on a copy in memory of what could be read; nothing that
// was readable is deleted.
class DatabaseWorker {
public:
    enum class Condition {
        Normal,
        Reset,   // a damaged file was moved aside; the new one starts empty
        Unsaved, // running from memory: nothing more reaches the file
    };

    // Either `directoryLookup` (the file is "dovrek.db" in the directory it
    // returns) or `filePath` is used.
    DatabaseWorker(std::function<QString()> directoryLookup, QString filePath,
                   std::chrono::milliseconds busyTimeout);

    // Opens and migrates the file unless that already succeeded. A failed
    // opening leaves the connection closed, so the next statement tries again.
    void ensureOpen();

    SqliteConnection &connection() { return m_connection; }

    // After a statement failed with `sqliteCode`: when it says the file
    // cannot be written, goes on in memory; true when the statement may run
    // again there.
    bool carryOnInMemory(int sqliteCode);

    // Readable from any thread.
    Condition condition() const { return m_condition; }
    // Where the damaged file went (Condition::Reset).
    QString setAsidePath() const;
    // Called on the database thread when the condition changes.
    void setListener(std::function<void()> listener) { m_listener = std::move(listener); }

private:
    QString resolvePath() const;
    void openFile(const QString &path);
    void checkIntact();
    bool moveAside(const QString &path);
    void setCondition(Condition condition);
    void migrate();

    std::function<QString()> m_directoryLookup;
    QString m_filePath;
    std::chrono::milliseconds m_busyTimeout;
    SqliteConnection m_connection;
    QString m_openedPath;
    std::atomic<Condition> m_condition = Condition::Normal;
    mutable std::mutex m_setAsideMutex;
    QString m_setAsidePath;
    std::function<void()> m_listener;
};

} // namespace dovrek
