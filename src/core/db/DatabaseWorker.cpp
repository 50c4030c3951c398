#include "DatabaseWorker.h"

#include "core/db/AppDatabase.h"
#include "core/db/DatabaseError.h"
#include "core/platform/Paths.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <optional>

namespace dovrek {

namespace {

const QString kCreateInstalledApps = QStringLiteral(
    R"(CREATE TABLE IF NOT EXISTS "installed_apps" ("app_id" TEXT NOT NULL, "app_slug" TEXT NOT NULL, )"
    R"("app_name" TEXT NOT NULL, "version" TEXT NOT NULL, "installed_path" TEXT NOT NULL, )"
    R"("license_key" TEXT NOT NULL, "installed_at" INTEGER NOT NULL, )"
    R"("has_update" INTEGER NOT NULL DEFAULT 0 CHECK ("has_update" IN (0, 1)), )"
    R"("latest_version" TEXT NULL, "icon_url" TEXT NULL, PRIMARY KEY ("app_id"));)");

const QString kCreateCachedContacts = QStringLiteral(
    R"(CREATE TABLE IF NOT EXISTS "cached_contacts" ("user_id" TEXT NOT NULL, )"
    R"("display_name" TEXT NOT NULL, "email" TEXT NOT NULL, "avatar_url" TEXT NULL, )"
    R"("is_online" INTEGER NOT NULL DEFAULT 0 CHECK ("is_online" IN (0, 1)), )"
    R"("last_seen_at" INTEGER NOT NULL, PRIMARY KEY ("user_id"));)");

const QString kCreateCachedMessages = QStringLiteral(
    R"(CREATE TABLE IF NOT EXISTS "cached_messages" ("id" TEXT NOT NULL, "peer_id" TEXT NOT NULL, )"
    R"("sender_id" TEXT NOT NULL, "message_text" TEXT NOT NULL, )"
    R"("is_me" INTEGER NOT NULL CHECK ("is_me" IN (0, 1)), "created_at" INTEGER NOT NULL, )"
    R"(PRIMARY KEY ("id"));)");

// Downloads that a restarted client may continue. Made whenever missing, with
// no change of the schema version: an earlier client opens the file as before
// and never looks at it.
const QString kCreatePendingDownloads = QStringLiteral(
    R"(CREATE TABLE IF NOT EXISTS "pending_downloads" ("app_id" TEXT NOT NULL, )"
    R"("app_slug" TEXT NOT NULL, "app_name" TEXT NOT NULL, "version" TEXT NOT NULL, )"
    R"("license_key" TEXT NOT NULL, "checksum_sha256" TEXT NULL, "url" TEXT NOT NULL, )"
    R"("folder" TEXT NOT NULL, "file_name" TEXT NOT NULL, "validator" TEXT NOT NULL, )"
    R"("total_bytes" INTEGER NOT NULL, "started_at" INTEGER NOT NULL, PRIMARY KEY ("app_id"));)");

bool isDamage(int sqliteCode) {
    const int primary = sqliteCode & 0xff;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

// The file is there, or could be, but cannot be written: a read-only file or
// folder, no room. A path that is a folder, or whose folder is missing, is
// another matter and fails as before.
bool cannotWrite(int sqliteCode, const QString &path) {
    const int primary = sqliteCode & 0xff;
    if (primary == SQLITE_READONLY || primary == SQLITE_FULL)
        return true;
    if (primary != SQLITE_CANTOPEN && primary != SQLITE_IOERR)
        return false;
    const QFileInfo file(path);
    return !file.isDir() && file.absoluteDir().exists();
}

} // namespace

DatabaseWorker::DatabaseWorker(std::function<QString()> directoryLookup, QString filePath,
                               std::chrono::milliseconds busyTimeout)
    : m_directoryLookup(std::move(directoryLookup))
    , m_filePath(std::move(filePath))
    , m_busyTimeout(busyTimeout) {}

QString DatabaseWorker::resolvePath() const {
    if (!m_filePath.isEmpty())
        return m_filePath;
    const QString dir = m_directoryLookup ? m_directoryLookup() : QString();
    if (dir.isEmpty())
        throw DatabaseError(SQLITE_CANTOPEN,
                            QStringLiteral("The application-support directory was not found"));
    return Paths::join(dir, AppDatabase::fileName());
}

void DatabaseWorker::ensureOpen() {
    if (m_connection.isOpen())
        return;
    const QString path = resolvePath();
    m_openedPath = path;
    std::optional<DatabaseError> failure;
    try {
        openFile(path);
        return;
    } catch (const DatabaseError &error) {
        failure = error;
    }
    if (isDamage(failure->sqliteCode()) && moveAside(path)) {
        try {
            openFile(path);
            setCondition(Condition::Reset);
            return;
        } catch (const DatabaseError &error) {
            failure = error;
        }
    }
    if (!cannotWrite(failure->sqliteCode(), path) && !isDamage(failure->sqliteCode()))
        throw *failure;
    m_connection.openInMemory(path, m_busyTimeout);
    migrate();
    setCondition(Condition::Unsaved);
}

void DatabaseWorker::openFile(const QString &path) {
    m_connection.open(path, m_busyTimeout);
    try {
        checkIntact();
        // WAL lets a reader in another process coexist with our writes and makes
        // single-row commits cheap. synchronous=NORMAL may lose the last commits
        // (never consistency) on a power cut; writes to installed_apps are
        // followed by a checkpoint that syncs them (see AppDatabase).
        m_connection.exec(QStringLiteral("PRAGMA journal_mode = WAL;"));
        m_connection.exec(QStringLiteral("PRAGMA synchronous = NORMAL;"));
        migrate();
        // A file that can be read but not written is found now, not at the
        // first write: the version is written again as it is.
        m_connection.exec(
            QStringLiteral("PRAGMA user_version = %1;").arg(AppDatabase::kSchemaVersion));
    } catch (...) {
        m_connection.close();
        throw;
    }
}

void DatabaseWorker::checkIntact() {
    SqliteStatement check = m_connection.prepare(QStringLiteral("PRAGMA quick_check;"));
    const QString verdict = check.step() ? check.text(0) : QString();
    if (verdict != QLatin1String("ok"))
        throw DatabaseError(SQLITE_CORRUPT,
                            QStringLiteral("The database failed its check: %1").arg(verdict));
}

// Renames the file and its log aside; false (and nothing moved) when the
// file itself cannot be renamed.
bool DatabaseWorker::moveAside(const QString &path) {
    const QString aside =
        path + QStringLiteral(".damaged-") +
        QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    if (!QFile::rename(path, aside))
        return false;
    for (const QLatin1String suffix : {QLatin1String("-wal"), QLatin1String("-shm")}) {
        if (QFileInfo::exists(path + suffix))
            QFile::rename(path + suffix, aside + suffix);
    }
    {
        std::lock_guard lock(m_setAsideMutex);
        m_setAsidePath = aside;
    }
    return true;
}

bool DatabaseWorker::carryOnInMemory(int sqliteCode) {
    if (m_condition == Condition::Unsaved || !m_connection.isOpen() ||
        !cannotWrite(sqliteCode, m_openedPath))
        return false;
    m_connection.moveToMemory(m_busyTimeout);
    setCondition(Condition::Unsaved);
    return true;
}

QString DatabaseWorker::setAsidePath() const {
    std::lock_guard lock(m_setAsideMutex);
    return m_setAsidePath;
}

void DatabaseWorker::setCondition(Condition condition) {
    m_condition = condition;
    if (m_listener)
        m_listener();
}

void DatabaseWorker::migrate() {
    qint64 version = 0;
    {
        SqliteStatement read = m_connection.prepare(QStringLiteral("PRAGMA user_version;"));
        if (read.step())
            version = read.integer(0);
    }
    if (version != AppDatabase::kSchemaVersion) {
        if (version == 0)
            m_connection.exec(kCreateInstalledApps);
        // Version 1 held only installed_apps. The cache tables are created for
        // any older version; IF NOT EXISTS repairs a file that was upgraded
        // halfway.
        if (version < 2) {
            m_connection.exec(kCreateCachedContacts);
            m_connection.exec(kCreateCachedMessages);
        }
        m_connection.exec(
            QStringLiteral("PRAGMA user_version = %1;").arg(AppDatabase::kSchemaVersion));
    }
    // A file of a newer client is left as it is.
    if (version <= AppDatabase::kSchemaVersion)
        m_connection.exec(kCreatePendingDownloads);
}

} // namespace dovrek
