#pragma once

#include <QString>

#include <cstddef>
#include <optional>
#include <variant>

struct sqlite3;
struct sqlite3_stmt;

namespace dovrek {

// A value bound to a statement parameter: NULL, text or integer.
using SqlValue = std::variant<std::nullptr_t, QString, qint64>;

// One prepared statement of a SqliteConnection, used on the connection's
// thread only. Readers check the stored type of every column, so a row that
// another tool wrote with a NULL or a value of the wrong type fails loudly
// instead of turning into an empty string or a zero.
class SqliteStatement {
public:
    // `table` names the table read, for error messages.
    SqliteStatement(sqlite3 *db, const QString &sql, QString table = {});
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement &) = delete;
    SqliteStatement &operator=(const SqliteStatement &) = delete;

    // Parameters are numbered from 1.
    void bind(int index, const SqlValue &value);
    // Makes the statement ready to run again, with no parameter bound.
    void reset();
    // Runs to the next row; false when the statement is done.
    bool step();

    QString text(int column) const;
    std::optional<QString> optionalText(int column) const;
    qint64 integer(int column) const;
    std::optional<qint64> optionalInteger(int column) const;
    bool boolean(int column) const;

    // Throws the error for an unreadable value in `column` of the current row.
    [[noreturn]] void unreadable(int column, const QString &problem) const;

private:
    void requireType(int column, int type, const char *expected) const;

    sqlite3 *m_db;
    sqlite3_stmt *m_stmt = nullptr;
    QString m_table;
};

} // namespace dovrek
