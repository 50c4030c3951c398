/*
 * Turns the column faults collected for one row into a single exception. An absent column is not
 * null, so it is listed once, as missing.
 */
#include "RowValidation.h"

#include "core/config/Error.h"

namespace dovrek {

RowValidation::RowValidation(QString table)
    : m_table(std::move(table)) {}

void RowValidation::throwIfInvalid() const {
    if (ok())
        return;
    QStringList parts;
    if (!m_missing.isEmpty())
        parts << QStringLiteral("required columns missing: %1")
                     .arg(m_missing.join(QStringLiteral(", ")));
    if (!m_nulls.isEmpty())
        parts << QStringLiteral("null in NOT NULL columns: %1")
                     .arg(m_nulls.join(QStringLiteral(", ")));
    // Both kinds of fault can appear together, as in "required columns missing: email; null in NOT
    // NULL columns: user_id".
    throw Error(
        Error::Kind::Validation,
        QStringLiteral("Invalid row for %1: %2").arg(m_table, parts.join(QStringLiteral("; "))));
}

} // namespace dovrek
