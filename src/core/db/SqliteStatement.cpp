/*
 * Owns one SQLite prepared statement from construction to destruction and turns a failed prepare,
 * bind or step into a DatabaseError. A caller binds values, calls step until it returns false, and
 * reads columns only while the last step returned true; another run with new values needs reset
 * first. The typed readers go through requireType before fetching, so SQLite's own silent
 * conversions never stand in for a missing or mistyped value.
 */
#include "SqliteStatement.h"

#include "core/db/DatabaseError.h"

#include <sqlite3.h>

namespace dovrek {

namespace {

// Prefers the connection's extended code, which can tell, for example, which kind of constraint
// was broken. It must run straight after the failing call, since the next call on the connection
// may overwrite both code and message.
[[noreturn]] void fail(sqlite3 *db, int code) {
    const int extended = db ? sqlite3_extended_errcode(db) : code;
    const char *message = db ? sqlite3_errmsg(db) : sqlite3_errstr(code);
    throw DatabaseError(extended, QString::fromUtf8(message));
}

const char *typeName(int type) {
    switch (type) {
    case SQLITE_INTEGER:
        return "an integer";
    case SQLITE_FLOAT:
        return "a real number";
    case SQLITE_TEXT:
        return "text";
    case SQLITE_BLOB:
        return "a blob";
    default:
        return "NULL";
    }
}

} // namespace

SqliteStatement::SqliteStatement(sqlite3 *db, const QString &sql, QString table)
    : m_db(db)
    , m_table(std::move(table)) {
    const QByteArray utf8 = sql.toUtf8();
    // On failure SQLite leaves m_stmt null, so nothing leaks although the destructor does not run
    // after a throwing constructor. Text after the first statement is ignored.
    const int rc = sqlite3_prepare_v2(m_db, utf8.constData(), int(utf8.size()), &m_stmt, nullptr);
    if (rc != SQLITE_OK)
        fail(m_db, rc);
}

SqliteStatement::~SqliteStatement() {
    sqlite3_finalize(m_stmt);
}

void SqliteStatement::bind(int index, const SqlValue &value) {
    int rc = SQLITE_OK;
    if (const auto *text = std::get_if<QString>(&value)) {
        const QByteArray utf8 = text->toUtf8();
        // constData() is never null, so an empty string binds as '' and not NULL.
        rc = sqlite3_bind_text64(m_stmt, index, utf8.constData(), sqlite3_uint64(utf8.size()),
                                 SQLITE_TRANSIENT, SQLITE_UTF8);
    } else if (const auto *number = std::get_if<qint64>(&value)) {
        rc = sqlite3_bind_int64(m_stmt, index, *number);
    } else {
        rc = sqlite3_bind_null(m_stmt, index);
    }
    // An index outside the statement's parameters ends here, as does binding after a step without
    // a reset.
    if (rc != SQLITE_OK)
        fail(m_db, rc);
}

void SqliteStatement::reset() {
    // The code repeats the last step's failure, which was thrown then.
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
}

bool SqliteStatement::step() {
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    fail(m_db, rc);
}

void SqliteStatement::unreadable(int column, const QString &problem) const {
    throw DatabaseError(
        SQLITE_MISMATCH,
        QStringLiteral("Unreadable row in %1: column %2 %3")
            .arg(m_table, QString::fromUtf8(sqlite3_column_name(m_stmt, column)), problem));
}

void SqliteStatement::requireType(int column, int type, const char *expected) const {
    const int stored = sqlite3_column_type(m_stmt, column);
    if (stored != type)
        unreadable(column, QStringLiteral("holds %1 where %2 is required")
                               .arg(QLatin1String(typeName(stored)), QLatin1String(expected)));
}

QString SqliteStatement::text(int column) const {
    requireType(column, SQLITE_TEXT, "text");
    // The text is fetched before its byte count, because fetching may convert the value to UTF-8
    // and the count must belong to that form.
    const auto *data = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column));
    return QString::fromUtf8(data, sqlite3_column_bytes(m_stmt, column));
}

std::optional<QString> SqliteStatement::optionalText(int column) const {
    if (sqlite3_column_type(m_stmt, column) == SQLITE_NULL)
        return std::nullopt;
    return text(column);
}

qint64 SqliteStatement::integer(int column) const {
    requireType(column, SQLITE_INTEGER, "an integer");
    return sqlite3_column_int64(m_stmt, column);
}

std::optional<qint64> SqliteStatement::optionalInteger(int column) const {
    if (sqlite3_column_type(m_stmt, column) == SQLITE_NULL)
        return std::nullopt;
    return integer(column);
}

bool SqliteStatement::boolean(int column) const {
    const qint64 value = integer(column);
    // A stored 2 throws here rather than counting as true.
    if (value != 0 && value != 1)
        unreadable(column, QStringLiteral("holds %1 where 0 or 1 is required").arg(value));
    return value == 1;
}

} // namespace dovrek
