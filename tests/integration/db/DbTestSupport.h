#pragma once

#include "core/config/Error.h"
#include "core/db/DatabaseError.h"

#include <QCoroTask>
#include <QStringList>
#include <QTest>

#include <sqlite3.h>

#include <exception>
#include <optional>
#include <variant>

namespace dovrek::test {

// Drives a database operation to completion and hands back its result or
// rethrows its failure here (QCoro::waitFor alone never returns when the
// awaited task throws).
template <typename T> QCoro::Task<std::variant<T, std::exception_ptr>> settle(QCoro::Task<T> task) {
    try {
        co_return std::variant<T, std::exception_ptr>(std::in_place_index<0>, co_await task);
    } catch (...) {
        co_return std::variant<T, std::exception_ptr>(std::in_place_index<1>,
                                                      std::current_exception());
    }
}

// A task's own result type cannot be exception_ptr, hence the wrapper.
struct Settled {
    std::exception_ptr failure;
};

inline QCoro::Task<Settled> settle(QCoro::Task<> task) {
    try {
        co_await task;
        co_return Settled{};
    } catch (...) {
        co_return Settled{std::current_exception()};
    }
}

template <typename T> T await(QCoro::Task<T> task) {
    auto outcome = QCoro::waitFor(settle(std::move(task)));
    if (outcome.index() == 1)
        std::rethrow_exception(std::get<1>(outcome));
    return std::get<0>(std::move(outcome));
}

inline void await(QCoro::Task<> task) {
    if (const Settled settled = QCoro::waitFor(settle(std::move(task))); settled.failure)
        std::rethrow_exception(settled.failure);
}

// What a failed operation threw.
struct Failure {
    dovrek::Error::Kind kind;
    QString message;
    int sqliteCode = 0; // set for a DatabaseError
};

// The typed failure of `task`, or none when it succeeded.
template <typename Task> std::optional<Failure> failureOf(Task task) {
    try {
        await(std::move(task));
    } catch (const dovrek::DatabaseError &e) {
        return Failure{e.kind(), e.message(), e.sqliteCode()};
    } catch (const dovrek::Error &e) {
        return Failure{e.kind(), e.message()};
    }
    return std::nullopt;
}

// A second, plain connection to the same file, as another tool would have.
class RawDb {
public:
    explicit RawDb(const QString &path) {
        if (sqlite3_open_v2(path.toUtf8().constData(), &m_db,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
            qFatal("cannot open %s", qPrintable(path));
    }
    ~RawDb() { sqlite3_close_v2(m_db); }
    RawDb(const RawDb &) = delete;
    RawDb &operator=(const RawDb &) = delete;

    // Runs SQL; returns SQLite's extended result code.
    int exec(const QString &sql) {
        sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, nullptr);
        return sqlite3_extended_errcode(m_db);
    }
    void mustExec(const QString &sql) {
        if (sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
            qFatal("%s: %s", qPrintable(sql), sqlite3_errmsg(m_db));
    }
    // Every row of a query, columns joined by '|', NULL shown as "NULL".
    QStringList rows(const QString &sql) {
        QStringList out;
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(m_db, sql.toUtf8().constData(), -1, &stmt, nullptr) != SQLITE_OK)
            qFatal("%s: %s", qPrintable(sql), sqlite3_errmsg(m_db));
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            QStringList cols;
            for (int i = 0; i < sqlite3_column_count(stmt); ++i)
                cols << (sqlite3_column_type(stmt, i) == SQLITE_NULL
                             ? QStringLiteral("NULL")
                             : QString::fromUtf8(
                                   reinterpret_cast<const char *>(sqlite3_column_text(stmt, i))));
            out << cols.join(QLatin1Char('|'));
        }
        sqlite3_finalize(stmt);
        return out;
    }
    QString value(const QString &sql) {
        const QStringList r = rows(sql);
        return r.isEmpty() ? QString() : r.first();
    }

private:
    sqlite3 *m_db = nullptr;
};

} // namespace dovrek::test
