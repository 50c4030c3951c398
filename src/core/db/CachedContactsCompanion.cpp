/*
 * Decides whether a partial contact row may be inserted, reporting all its faults in one error.
 */
#include "CachedContactsCompanion.h"

#include "core/db/RowValidation.h"

namespace dovrek {

void CachedContactsCompanion::validateForInsert() const {
    RowValidation check(QStringLiteral("cached_contacts"));
    check.requirePresent("user_id", userId);
    check.requirePresent("display_name", displayName);
    check.requirePresent("email", email);
    check.requirePresent("last_seen_at", lastSeenAt);
    check.requireNotNull("user_id", userId);
    check.requireNotNull("display_name", displayName);
    check.requireNotNull("email", email);
    // Absent is accepted here, since the table defaults is_online to 0; avatar_url may be null and
    // needs no check.
    check.requireNotNull("is_online", isOnline);
    check.requireNotNull("last_seen_at", lastSeenAt);
    check.throwIfInvalid();
}

} // namespace dovrek
