#pragma once

#include "shared/records/Peer.h"
#include "features/online_chat/models/OnlineUser.h"

#include "core/db/CachedContact.h"
#include "core/db/CachedContactsCompanion.h"

#include <QDateTime>
#include <QList>

namespace dovrek {

// The rules of the contact panel's list, apart from any view.
struct ContactList {
    QList<Peer> lan;
    QList<OnlineUser> online;
    QList<OnlineUser> offline;

    // A friend not seen online for this long is offered for removal.
    static constexpr qint64 kStaleSeconds = 15 * 24 * 3600;

    // LAN peers in their order; then friends whose name is not also a LAN
    // peer's (a friend on the LAN is listed once, as a LAN peer), split into
    // online and offline in the server's order. Names compare ignoring
    // letter case. The search field's filter applies to the result
    // (ContactFilterModel).
    static ContactList build(const QList<Peer> &peers, const QList<OnlineUser> &friends);

    // Rows not marked online whose last sighting is before now minus
    // kStaleSeconds, in the order given.
    static QList<CachedContact> stale(const QList<CachedContact> &rows, const QDateTime &now);

    // When a friend was last seen: now for one online now or never cached,
    // else what the cache says.
    static QDateTime lastSeen(const OnlineUser &user, const std::optional<CachedContact> &cached,
                              const QDateTime &now);

    // A friend online all along has its sighting written again only once
    // the cached one is this old: far finer than kStaleSeconds, and an
    // unchanged list every refresh writes nothing.
    static constexpr qint64 kSightingSeconds = 3600;

    // The cache rows (all six columns) that the friends list changes: a
    // friend not cached yet, or one whose name, e-mail, picture, online flag
    // or last sighting (see lastSeen, kSightingSeconds) differs from its row.
    static QList<CachedContactsCompanion> cacheWrites(const QList<OnlineUser> &friends,
                                                      const QList<CachedContact> &cached,
                                                      const QDateTime &now);
};

} // namespace dovrek
