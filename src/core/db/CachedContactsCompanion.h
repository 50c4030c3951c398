#pragma once

#include "core/db/ColumnValue.h"

#include <QDateTime>
#include <QString>

namespace dovrek {

// A partial row of `cached_contacts`: every column absent or present.
struct CachedContactsCompanion {
    ColumnValue<QString> userId;
    ColumnValue<QString> displayName;
    ColumnValue<QString> email;
    ColumnValue<QString> avatarUrl;
    ColumnValue<bool> isOnline;
    ColumnValue<QDateTime> lastSeenAt;

    // Throws Error(Kind::Validation) naming the offending columns when the row
    // cannot be inserted.
    void validateForInsert() const;

    bool operator==(const CachedContactsCompanion &) const = default;
};

} // namespace dovrek
