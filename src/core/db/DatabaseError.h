#pragma once

#include "core/config/Error.h"

namespace dovrek {

// A failure of the local database: SQLite's own message, and its (extended)
// result code so callers can tell a busy file from a refused row.
class DatabaseError : public Error {
public:
    DatabaseError(int sqliteCode, QString message);

    int sqliteCode() const noexcept { return m_sqliteCode; }

private:
    int m_sqliteCode;
};

} // namespace dovrek
