/*
 * Merges LAN peers and backend friends into one row list, and runs the queue of removal questions.
 * Changes to the peers, the filter, the unread counts or the friends end in rebuild(), which
 * filters them into m_list and announces new rows only when something visible changed. activate()
 * later reads that same m_list, so contact indexes and sections stay in step. The coroutines hold
 * a copy of m_alive and check it before touching members after a suspension.
 */
#include "ChatPanelState.h"

#include "app/contacts/FriendsBackend.h"
#include "features/lan_chat/screens/LanChatState.h"

#include "core/config/Config.h"
#include "core/db/AppDatabase.h"
#include "shared/providers/StoreConnection.h"
#include "shared/providers/WindowModeProvider.h"

namespace dovrek {

namespace {

QString letterOf(const QString &name) {
    if (name.isEmpty())
        return QStringLiteral("?");
    // A character such as an emoji takes two UTF-16 units, so a leading high surrogate brings the
    // next unit along; half a pair is no valid character.
    const qsizetype n = name.at(0).isHighSurrogate() && name.size() > 1 ? 2 : 1;
    return name.left(n).toUpper();
}

} // namespace

ChatPanelState::ChatPanelState(QObject *parent)
    : QObject(parent)
    , m_backend(friendsBackendProvider())
    , m_cells(windowModeProvider()) {
    connect(m_cells, &WindowModeProvider::lanPeersChanged, this, &ChatPanelState::rebuild);
    m_refresh.setInterval(Config::instance().timings.friendsPanelRefresh);
    connect(&m_refresh, &QTimer::timeout, this, [this] { loadNetFriends(); });
    // The backend answered again: the friends need not wait for the next tick.
    connect(storeConnectionProvider(), &StoreConnection::backOnline, this,
            [this] { loadNetFriends(); });
    m_refresh.start();
    // Shows the LAN peers already known, or the spinner, before the first friends answer arrives.
    rebuild();
    loadNetFriends();
}

// A coroutine still suspended shares this flag and reads false when it resumes, after the members
// are gone.
ChatPanelState::~ChatPanelState() {
    *m_alive = false;
}

bool ChatPanelState::showSpinner() const {
    // Looks at the unfiltered sources, so a filter that matches nothing does not bring up the
    // spinner. m_loading does not turn true again after the first load, so later refreshes run
    // without it.
    return m_loading && m_friends.isEmpty() && m_cells->lanPeers().isEmpty();
}

void ChatPanelState::setFilter(const QString &filter) {
    if (m_filter == filter)
        return;
    m_filter = filter;
    emit filterChanged();
    rebuild();
}

void ChatPanelState::setUnreadCounts(const QVariantMap &counts) {
    if (m_unread == counts)
        return;
    m_unread = counts;
    rebuild();
}

// Fetches the friends, writes each to the contact cache, then publishes the list. m_friends is
// replaced only after the last write, so an exception on the way leaves the previous friends on
// display.
QCoro::Task<> ChatPanelState::loadNetFriends() {
    const std::shared_ptr<bool> alive = m_alive;
    // Copied out of the member because it is used again after the first suspension, when the panel
    // may be destroyed.
    FriendsBackend *backend = m_backend;
    try {
        const QList<OnlineUser> list = co_await backend->friends();
        AppDatabase *db = backend->database();
        for (const OnlineUser &user : list) {
            // The old sighting has to be read before upsertContact() overwrites the row. An online
            // friend gets the current time, so no read is needed.
            std::optional<CachedContact> cached;
            if (!user.isOnline)
                cached = co_await db->getCachedContact(user.id);
            CachedContactsCompanion row;
            row.userId = user.id;
            row.displayName = user.displayName;
            row.email = user.email;
            row.avatarUrl = user.avatarUrl.isEmpty() ? std::optional<QString>()
                                                     : std::optional<QString>(user.avatarUrl);
            row.isOnline = user.isOnline;
            row.lastSeenAt = ContactList::lastSeen(user, cached, QDateTime::currentDateTime());
            co_await db->upsertContact(row);
        }
        // One check after the loop is enough: the loop touches no member, so the cache writes can
        // go on after the panel has closed.
        if (!*alive)
            co_return;
        m_friends = list;
        m_loading = false;
        rebuild();
    } catch (...) {
        // A background refresh keeps what it had and tries again at the next tick.
        if (!*alive)
            co_return;
        m_loading = false;
        rebuild();
    }
}

void ChatPanelState::rebuild() {
    QList<Peer> peers;
    for (const QVariant &v : m_cells->lanPeers()) {
        // An entry that does not convert to a Peer is left out.
        if (const std::optional<Peer> p = LanChatState::peerFromVariant(v))
            peers.append(*p);
    }
    m_list = ContactList::build(peers, m_friends, m_filter);
    QVariantList rows;
    // Numbers contacts only, not headers, through LAN, online and offline in that order;
    // activate() takes the index apart in the same order.
    int contact = 0;
    // Each section starts with its own header row.
    const auto header = [&rows](const QString &label, const QString &kind) {
        rows.append(QVariantMap{{"kind", "header"}, {"section", label}, {"headerKind", kind}});
    };
    if (!m_list.lan.isEmpty())
        header(QStringLiteral("LAN"), QStringLiteral("lan"));
    // A name is only what a peer claims: where two claim one, each row
    // says where it is.
    QHash<QString, int> claims;
    for (const Peer &p : std::as_const(peers))
        ++claims[p.name.toLower()];
    for (const Peer &p : std::as_const(m_list.lan)) {
        // Peers "Bat" and "bat" make two claims on one name, so both rows show their address.
        const QString subtitle = claims.value(p.name.toLower()) > 1
                                     ? QStringLiteral("Локал сүлжээ · ") + p.address
                                     : QStringLiteral("Локал сүлжээ");
        // The unread count is looked up by a key built from address and name; a missing key gives
        // 0.
        rows.append(QVariantMap{
            {"kind", "lan"},
            {"contactIndex", contact++},
            {"name", p.name},
            {"subtitle", subtitle},
            {"online", true},
            {"tag", "LAN"},
            {"letter", letterOf(p.name)},
            {"section", "LAN"},
            {"unread", m_unread.value(ConversationKey{p.address, p.name}.text()).toInt()}});
    }
    const auto addFriends = [&](const QList<OnlineUser> &users, bool online) {
        if (users.isEmpty())
            return;
        // Counts the friends left after filtering and after dropping those listed as LAN peers.
        const QString section =
            (online ? QStringLiteral("ONLINE · ") : QStringLiteral("OFFLINE · ")) +
            QString::number(users.size());
        header(section, online ? QStringLiteral("online") : QStringLiteral("offline"));
        for (const OnlineUser &u : users) {
            rows.append(QVariantMap{
                {"kind", online ? "online" : "offline"},
                {"contactIndex", contact++},
                {"name", u.displayName},
                {"subtitle", online ? QStringLiteral("Online") : QStringLiteral("Офлайн")},
                {"online", online},
                {"tag", "NET"},
                {"letter", letterOf(u.displayName)},
                {"section", section},
                {"unread", 0}});
        }
    };
    addFriends(m_list.online, true);
    addFriends(m_list.offline, false);
    // A refresh that changes nothing on screen leaves the list alone: a new
    // model would rebuild every row and scroll the list back to the top.
    const std::pair<bool, bool> shown{m_loading, showSpinner()};
    // m_shown is empty until the first rebuild, so that one announces itself even without rows.
    if (m_shown == shown && rows == m_rows)
        return;
    m_rows = std::move(rows);
    m_shown = shown;
    emit rowsChanged();
}

void ChatPanelState::activate(int index) {
    const int lan = int(m_list.lan.size());
    const int online = int(m_list.online.size());
    if (index < 0)
        return;
    if (index < lan) {
        m_cells->setActiveLanPeer(LanChatState::peerToVariant(m_list.lan.at(index)));
        return;
    }
    // With 2 LAN peers, 3 online and 4 offline friends, index 6 becomes 6 - 2 - 3 = 1, the second
    // offline friend; 9 and above match nobody and do nothing.
    const OnlineUser *user = nullptr;
    if (index < lan + online)
        user = &m_list.online.at(index - lan);
    else if (index < lan + online + m_list.offline.size())
        user = &m_list.offline.at(index - lan - online);
    if (!user)
        return;
    try {
        m_backend->openChat(*user);
    } catch (...) {
        // The window cannot start (the program file is gone): nothing to show here.
    }
}

void ChatPanelState::requestScan() {
    if (m_cells->lanDiscovering())
        return;
    // The request is a counter, so a repeated request differs from the value before it.
    m_cells->setLanScanRequest(m_cells->lanScanRequest() + 1);
}

QVariantMap ChatPanelState::staleContact() const {
    if (!m_asking)
        return {};
    return {{"userId", m_asking->userId}, {"displayName", m_asking->displayName}};
}

void ChatPanelState::checkStaleContacts() {
    if (m_staleCheckDone)
        return;
    // Set before the load starts, so a second call while it is suspended does nothing.
    m_staleCheckDone = true;
    loadStale();
}

QCoro::Task<> ChatPanelState::loadStale() {
    const std::shared_ptr<bool> alive = m_alive;
    QList<CachedContact> rows;
    try {
        rows = co_await m_backend->database()->getAllCachedContacts();
    } catch (...) {
        // A failed check ends silently; the next panel asks again.
    }
    if (!*alive)
        co_return;
    // After a failed read rows is empty, so nextStale() opens no question and reports the check as
    // finished.
    m_staleQueue = ContactList::stale(rows, QDateTime::currentDateTime());
    nextStale();
}

// Moves the next queued contact into m_asking. staleContactChanged goes out even when the queue is
// empty, since staleContact then turns empty too.
void ChatPanelState::nextStale() {
    m_asking.reset();
    if (!m_staleQueue.isEmpty())
        m_asking = m_staleQueue.takeFirst();
    emit staleContactChanged();
    if (!m_asking)
        emit staleCheckFinished();
}

void ChatPanelState::answerStale(bool remove) {
    if (!m_asking)
        return;
    if (!remove) {
        nextStale();
        return;
    }
    // Copied because m_asking is cleared before the removal starts. With no question open, a
    // second answer during the removal returns at the top.
    const CachedContact row = *m_asking;
    m_asking.reset();
    emit staleContactChanged();
    removeStale(row);
}

// Takes the row by value: answerStale() returns at the first suspension and its local copy ends
// there.
QCoro::Task<> ChatPanelState::removeStale(CachedContact row) {
    const std::shared_ptr<bool> alive = m_alive;
    FriendsBackend *backend = m_backend;
    try {
        co_await backend->removeFriend(row.userId);
    } catch (...) {
        // The backend may have forgotten the friend already; the local
        // removal goes ahead.
    }
    try {
        AppDatabase *db = backend->database();
        co_await db->deleteContact(row.userId);
        co_await db->deleteContactMessages(row.userId);
    } catch (...) {
        if (*alive) {
            m_staleQueue.clear(); // any failure ends the check
            nextStale();
        }
        co_return;
    }
    if (!*alive)
        co_return;
    // Takes the friend off the panel without waiting for the next load, which replaces m_friends
    // with the backend's list. The next question opens only after this.
    m_friends.removeIf([&](const OnlineUser &u) { return u.id == row.userId; });
    rebuild();
    nextStale();
}

} // namespace dovrek
