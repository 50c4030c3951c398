/*
 * Merges LAN peers from the window-mode provider with friends fetched from the backend into one
 * contact list. rebuild is where both meet: it fills m_all, which m_filtered narrows for the view,
 * and keeps m_list in the same order so that a clicked row leads back to its record. The
 * coroutines run detached and can outlast the panel, so after a wait they test a QPointer before
 * touching a member. The stale-friend check is a chain of its own: checkStaleContacts loads a
 * queue, nextStale puts one question, and answerStale either moves on or removes the friend first.
 */
#include "ChatPanelState.h"

#include "app/contacts/FriendsBackend.h"
#include "features/lan_chat/screens/ConversationStore.h"

#include "core/async/Detach.h"
#include "core/config/Config.h"
#include "core/db/AppDatabase.h"
#include "shared/providers/StoreConnection.h"
#include "shared/providers/WindowModeProvider.h"

#include <QPointer>

namespace dovrek {

ChatPanelState::ChatPanelState(QObject *parent)
    : QObject(parent)
    , m_backend(friendsBackendProvider())
    , m_cells(windowModeProvider()) {
    m_filtered.setSourceModel(&m_all);
    connect(m_cells, &WindowModeProvider::lanPeersChanged, this, &ChatPanelState::rebuild);
    m_refresh.setInterval(Config::instance().timings.friendsPanelRefresh);
    connect(&m_refresh, &QTimer::timeout, this, &ChatPanelState::refreshFriends);
    // The backend answered again: the friends need not wait for the next tick.
    connect(storeConnectionProvider(), &StoreConnection::backOnline, this,
            &ChatPanelState::refreshFriends);
    m_refresh.start();
    // Shows the LAN peers already known; the friends join them when the load started next
    // completes.
    rebuild();
    detach(loadNetFriends(), "contact panel: friends load");
}

ChatPanelState::~ChatPanelState() = default;

// A friend or LAN peer to list hides the spinner even during the first load. m_loading starts true
// and is cleared when a load ends, whether it succeeded or failed.
bool ChatPanelState::showSpinner() const {
    return m_loading && m_friends.isEmpty() && m_cells->lanPeers().isEmpty();
}

void ChatPanelState::setFilter(const QString &filter) {
    if (m_filter == filter)
        return;
    m_filter = filter;
    m_filtered.setFilterText(filter);
    emit filterChanged();
}

void ChatPanelState::setUnreadCounts(const QVariantMap &counts) {
    if (m_unread == counts)
        return;
    m_unread = counts;
    rebuild();
}

void ChatPanelState::refreshFriends() {
    // The busy test comes first, so the connection is not asked for admission while a load is
    // running.
    if (m_friendsLoads.busy() || !storeConnectionProvider()->admitBackground())
        return;
    detach(loadNetFriends(), "contact panel: friends refresh");
}

QCoro::Task<> ChatPanelState::loadNetFriends() {
    QPointer self(this);
    const InFlight::Turn turn = m_friendsLoads.begin();
    // Copied out of the panel because it is used again after the first wait, when the panel may be
    // gone.
    FriendsBackend *backend = m_backend;
    try {
        const QList<OnlineUser> list = co_await backend->friends();
        // Only what changed since the cache was last written is written again.
        AppDatabase *db = backend->database();
        const QList<CachedContact> cached = co_await db->getAllCachedContacts();
        // The write comes before the panel is checked, so a fetched list reaches the cache even if
        // the panel has closed. m_friends changes after it: a failed cache read or write ends in
        // the handler below with the former list kept.
        co_await db->upsertContacts(
            ContactList::cacheWrites(list, cached, QDateTime::currentDateTime()));
        if (!self)
            co_return;
        m_friends = list;
        m_loading = false;
        rebuild();
    } catch (...) {
        // A background refresh keeps what it had and tries again at the next tick.
        if (!self)
            co_return;
        // Without this a failed first load would leave the spinner up for as long as there is
        // nothing to list.
        m_loading = false;
        rebuild();
    }
}

// Rows are appended as LAN, online, offline, the order activate counts on. m_list and m_all must
// therefore change together, here.
void ChatPanelState::rebuild() {
    const QList<Peer> peers = m_cells->lanPeers();
    m_list = ContactList::build(peers, m_friends);
    QList<ContactEntry> rows;
    rows.reserve(m_list.lan.size() + m_list.online.size() + m_list.offline.size());
    // A name is only what a peer claims: where two claim one, each row
    // says where it is.
    QHash<QString, int> claims;
    // Peers named "Bat" and "BAT" both count under "bat", so both rows show their address.
    for (const Peer &p : peers)
        ++claims[p.name.toLower()];
    for (const Peer &p : std::as_const(m_list.lan)) {
        ContactEntry e;
        // Address and port, not the name, make the key, so two peers claiming one name stay
        // separate rows.
        e.key = QStringLiteral("lan\n") + p.address + QLatin1Char(':') + QString::number(p.port);
        e.kind = QStringLiteral("lan");
        e.name = p.name;
        e.subtitle = claims.value(p.name.toLower()) > 1
                         ? QStringLiteral("Локал сүлжээ · ") + p.address
                         : QStringLiteral("Локал сүлжээ");
        e.online = true;
        e.tag = QStringLiteral("LAN");
        e.letter = ContactEntry::letterOf(p.name);
        // A conversation without an entry gives an invalid variant, which toInt turns into 0.
        e.unread = m_unread.value(ConversationKey{p.address, p.name}.text()).toInt();
        e.address = p.address;
        rows.append(e);
    }
    const auto addFriends = [&rows](const QList<OnlineUser> &users, bool online) {
        for (const OnlineUser &u : users)
            rows.append(ContactEntry::onlineFriend(u.id, u.displayName, online));
    };
    addFriends(m_list.online, true);
    addFriends(m_list.offline, false);
    const bool changed = m_all.update(rows);
    const std::pair<bool, bool> shown{m_loading, showSpinner()};
    // The flags can change while the rows do not: a first load that ends with no contacts turns
    // {true, true} into {false, false}. m_shown starts empty, so the first call gets past this
    // test.
    if (!changed && m_shown == shown)
        return;
    m_shown = shown;
    emit rowsChanged();
}

void ChatPanelState::activate(int row) {
    const QModelIndex source = m_filtered.mapToSource(m_filtered.index(row, 0));
    // A row outside the filtered list maps to an invalid index, and the click is dropped.
    if (!source.isValid())
        return;
    // The source row is split by section sizes. With 2 LAN peers and 3 online friends, row 1 is
    // LAN peer 1, row 4 is online friend 2 and row 6 is offline friend 1.
    const int index = source.row();
    const int lan = int(m_list.lan.size());
    const int online = int(m_list.online.size());
    if (index < lan) {
        m_cells->setActiveLanPeer(m_list.lan.at(index));
        return;
    }
    const OnlineUser &user = index < lan + online ? m_list.online.at(index - lan)
                                                  : m_list.offline.at(index - lan - online);
    try {
        m_backend->openChat(user);
    } catch (...) {
        // The window cannot start (the program file is gone): nothing to show here.
    }
}

void ChatPanelState::requestScan() {
    if (m_cells->lanDiscovering())
        return;
    // The request is a counter, so a repeated request is a new value and needs no reset in
    // between.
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
    // Set before the load starts, so a second call during it is ignored too.
    m_staleCheckDone = true;
    detach(loadStale(), "contact panel: stale check");
}

QCoro::Task<> ChatPanelState::loadStale() {
    QPointer self(this);
    QList<CachedContact> rows;
    try {
        rows = co_await m_backend->database()->getAllCachedContacts();
    } catch (...) {
        // A failed check ends silently; the next panel asks again.
    }
    if (!self)
        co_return;
    // After a failed read the rows are empty, and nextStale goes straight to staleCheckFinished.
    m_staleQueue = ContactList::stale(rows, QDateTime::currentDateTime());
    nextStale();
}

void ChatPanelState::nextStale() {
    m_asking.reset();
    if (!m_staleQueue.isEmpty())
        m_asking = m_staleQueue.takeFirst();
    // Sent once m_asking is settled, so a handler that reads staleContact gets the new friend, or
    // an empty map at the end of the queue.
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
    // Copied before the reset destroys it. With the question closed, a second answer during the
    // removal stops at the test above.
    const CachedContact row = *m_asking;
    m_asking.reset();
    emit staleContactChanged();
    detach(removeStale(row), "contact panel: stale friend removal");
}

// Takes the row by value: the coroutine goes on after answerStale has returned and its local copy
// is gone.
QCoro::Task<> ChatPanelState::removeStale(CachedContact row) {
    QPointer self(this);
    FriendsBackend *backend = m_backend;
    try {
        co_await backend->removeFriend(row.userId);
    } catch (...) {
        // The backend may have forgotten the friend already; the local
        // removal goes ahead.
    }
    try {
        AppDatabase *db = backend->database();
        co_await db->forgetContact(row.userId);
    } catch (...) {
        if (self) {
            m_staleQueue.clear(); // any failure ends the check
            nextStale();
        }
        co_return;
    }
    if (!self)
        co_return;
    // Takes the friend off the panel now instead of at the next refresh.
    m_friends.removeIf([&](const OnlineUser &u) { return u.id == row.userId; });
    rebuild();
    nextStale();
}

} // namespace dovrek
