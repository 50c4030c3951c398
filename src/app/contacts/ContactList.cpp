#include "ContactList.h"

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

} // namespace dovrek
