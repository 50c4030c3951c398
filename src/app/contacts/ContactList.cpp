/*
 * Decides which contacts the panel lists, which friends it offers to remove and which cache rows
 * need writing. The functions keep no state and take the current time as a parameter, so their
 * results depend on the arguments alone.
 */
#include "ContactList.h"

#include <QHash>
#include <QSet>

namespace dovrek {

ContactList ContactList::build(const QList<Peer> &peers, const QList<OnlineUser> &friends) {
    ContactList out;
    out.lan = peers;
    QSet<QString> lanNames;
    for (const Peer &p : peers)
        lanNames.insert(p.name.toLower());
    for (const OnlineUser &u : friends) {
        if (lanNames.contains(u.displayName.toLower()))
            continue;
        (u.isOnline ? out.online : out.offline).append(u);
    }
    return out;
}

QList<CachedContact> ContactList::stale(const QList<CachedContact> &rows, const QDateTime &now) {
    // A row last seen exactly 15 days ago is not yet stale; one second earlier and it is.
    const QDateTime cutOff = now.addSecs(-kStaleSeconds);
    QList<CachedContact> out;
    for (const CachedContact &row : rows) {
        if (!row.isOnline && row.lastSeenAt < cutOff)
            out.append(row);
    }
    return out;
}

QDateTime ContactList::lastSeen(const OnlineUser &user, const std::optional<CachedContact> &cached,
                                const QDateTime &now) {
    if (user.isOnline || !cached)
        return now;
    return cached->lastSeenAt;
}

QList<CachedContactsCompanion> ContactList::cacheWrites(const QList<OnlineUser> &friends,
                                                        const QList<CachedContact> &cached,
                                                        const QDateTime &now) {
    // The pointers refer into `cached`, which must stay unchanged while the map is in use.
    QHash<QString, const CachedContact *> byId;
    byId.reserve(cached.size());
    for (const CachedContact &row : cached)
        byId.insert(row.userId, &row);
    QList<CachedContactsCompanion> out;
    for (const OnlineUser &user : friends) {
        // Null for a friend not cached yet, who then fails the test below and is written.
        const CachedContact *old = byId.value(user.id);
        const std::optional<QString> avatar =
            user.avatarUrl.isEmpty() ? std::nullopt : std::optional<QString>(user.avatarUrl);
        // An unchanged online friend sighted 600 seconds ago is skipped, one sighted 3600 seconds
        // ago is written again. Offline friends skip the age test, as their time would not move.
        if (old && old->displayName == user.displayName && old->email == user.email &&
            old->avatarUrl == avatar && old->isOnline == user.isOnline &&
            (!user.isOnline || old->lastSeenAt.secsTo(now) < kSightingSeconds))
            continue;
        CachedContactsCompanion row;
        row.userId = user.id;
        row.displayName = user.displayName;
        row.email = user.email;
        row.avatarUrl = avatar;
        row.isOnline = user.isOnline;
        // A friend who went offline keeps the cached sighting, from which stale measures.
        row.lastSeenAt =
            lastSeen(user, old ? std::optional<CachedContact>(*old) : std::nullopt, now);
        out.append(row);
    }
    return out;
}

} // namespace dovrek
