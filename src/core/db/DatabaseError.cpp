/*
 * Hands the text to the base Error and keeps SQLite's code.
 */
#include "DatabaseError.h"

namespace dovrek {

DatabaseError::DatabaseError(int sqliteCode, QString message)
    : Error(Kind::Database, std::move(message))
    , m_sqliteCode(sqliteCode) {}

} // namespace dovrek
