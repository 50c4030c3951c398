#pragma once

#include "core/db/SqliteConnection.h"

#include <QString>

#include <chrono>
#include <functional>

namespace dovrek {

// The state that lives on the database thread: where the file is, and the
// connection once it is open. Opening brings the file to the current schema.
class DatabaseWorker {
public:
    // Either `directoryLookup` (the file is "dovrek.db" in the directory it
    // returns) or `filePath` is used.
    DatabaseWorker(std::function<QString()> directoryLookup, QString filePath,
                   std::chrono::milliseconds busyTimeout);

    // Opens and migrates the file unless that already succeeded. A failed
    // opening leaves the connection closed, so the next statement tries again.
    void ensureOpen();

    SqliteConnection &connection() { return m_connection; }

private:
    QString resolvePath() const;
    void migrate();

    std::function<QString()> m_directoryLookup;
    QString m_filePath;
    std::chrono::milliseconds m_busyTimeout;
    SqliteConnection m_connection;
};

} // namespace dovrek
