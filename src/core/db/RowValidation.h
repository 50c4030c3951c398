#pragma once

#include "core/db/ColumnValue.h"

#include <QDateTime>
#include <QStringList>

namespace dovrek {

// Collects what is wrong with a partial row before it is written, by column
// name, and turns it into one validation error.
class RowValidation {
public:
    explicit RowValidation(QString table);

    template <typename T> void requirePresent(const char *column, const ColumnValue<T> &value) {
        if (!value.isPresent())
            m_missing << QLatin1String(column);
    }

    // A NOT NULL column: a present value must not be null. An invalid
    // date-time counts as null, since it has no instant to store.
    template <typename T> void requireNotNull(const char *column, const ColumnValue<T> &value) {
        if (value.isNull() || (value.hasValue() && !isStorable(value.value())))
            m_nulls << QLatin1String(column);
    }

    bool ok() const { return m_missing.isEmpty() && m_nulls.isEmpty(); }
    // Throws Error(Kind::Validation) naming every offending column.
    void throwIfInvalid() const;

private:
    template <typename T> static bool isStorable(const T &) { return true; }
    static bool isStorable(const QDateTime &value) { return value.isValid(); }

    QString m_table;
    QStringList m_missing;
    QStringList m_nulls;
};

} // namespace dovrek
