/*
 * Keeps the friends screen's three lists, friends, friend requests and search results, in step
 * with the backend. Loads run as detached coroutines, started by the component's completion, a
 * refresh timer, the connection's return or a user action, and they hand their answers to setters
 * that signal only real differences. Actions on a friend request go through one helper that
 * swallows failures, then reload or trim the lists they affect. Each coroutine holds a guarded
 * pointer to the object, because it may be destroyed while a call is on its way.
 */
#include "FriendsManager.h"

#include "ChatLauncher.h"
#include "OnlineBackend.h"
#include "core/api/ApiClient.h"
#include "core/async/Detach.h"
#include "core/config/Config.h"
#include "models/OnlineFailure.h"
#include "shared/providers/StoreConnection.h"

#include <QPointer>

namespace dovrek {

namespace {

template <typename T> QVariantList variants(const QList<T> &items) {
    QVariantList out;
    out.reserve(items.size());
    for (const T &item : items)
        out.append(QVariant::fromValue(item));
    return out;
}

// What the screen shows for a failed call: the backend's own message when it
// sent one; else, when the backend could not be reached, that a connection is
// needed; else msg's general text.
QString failureText(const std::exception &failure) {
    if (const std::optional<QString> message = backendMessage(failure))
        return *message;
    if (StoreConnection::isUnreachable(failure))
        return StoreConnection::kNeedsConnection;
    return msg(failure);
}

QString segment(const QString &id) {
    return ApiClient::pathSegment(id);
}

} // namespace

FriendsManager::FriendsManager(QObject *parent)
    : QObject(parent)
    , m_backend(onlineBackendProvider()) {
    const Timings &timings = Config::instance().timings;
    m_refresh.setInterval(timings.friendsScreenRefresh);
    connect(&m_refresh, &QTimer::timeout, this, &FriendsManager::refresh);
    connect(storeConnectionProvider(), &StoreConnection::backOnline, this,
            &FriendsManager::refresh);
    // Neither timer runs yet: this one is started by setSearchText(), the refresh timer by
    // componentComplete(). The text is read when the timer fires, not when it was started.
    m_searchDelay.setSingleShot(true);
    m_searchDelay.setInterval(timings.friendsSearchDelay);
    connect(&m_searchDelay, &QTimer::timeout, this,
            [this] { detach(search(m_searchText), "friend search"); });
}

// A silent refresh: the loading flag stays as it is, and the error until the
// friends arrive.
// Each list skips its turn while its last load is still on its way or the
// backend's back-off holds it.
void FriendsManager::refresh() {
    StoreConnection *connection = storeConnectionProvider();
    // The busy check comes first, so a list that is still loading does not ask the back-off for
    // admission. Each list asks for itself.
    if (!m_requestsLoads.busy() && connection->admitBackground())
        detach(loadRequests(), "friend requests load");
    if (!m_friendsLoads.busy() && connection->admitBackground())
        detach(loadFriends(), "friends load");
}

// Awaits an action's call, drops its answer and reduces the outcome to a bool, so callers need no
// try block. The user gets a notice only when the backend was unreachable; other failures show
// just in the returned false.
QCoro::Task<bool> FriendsManager::quietly(QCoro::Task<QJsonValue> call) {
    QPointer<FriendsManager> self(this);
    try {
        co_await call;
        co_return true;
    } catch (const std::exception &failure) {
        if (self && StoreConnection::isUnreachable(failure))
            emit self->notice(StoreConnection::kNeedsConnection);
        co_return false;
    }
}

void FriendsManager::componentComplete() {
    detach(loadAll(), "friends load");
    // The timer does not wait for the first load. A tick that comes during it is skipped per list
    // by the busy checks in refresh().
    m_refresh.start();
}

QVariantList FriendsManager::requests() const {
    return variants(m_requests);
}

QVariantList FriendsManager::results() const {
    return variants(m_results);
}

void FriendsManager::setFriends(QList<OnlineUser> friends) {
    // A refresh that brings the same friends stops here, leaving the rows alone and the view
    // undisturbed.
    if (friends == m_friends)
        return;
    m_friends = std::move(friends);
    QList<ContactEntry> rows;
    rows.reserve(m_friends.size());
    // Two passes put online friends first and keep the given order within each group: A offline, B
    // online, C offline, D online becomes B, D, A, C, with an online count of 2.
    for (const bool online : {true, false}) {
        for (const OnlineUser &u : std::as_const(m_friends)) {
            if (u.isOnline == online)
                rows.append(ContactEntry::onlineFriend(u.id, u.displayName, online));
        }
    }
    m_onlineCount = int(std::count_if(m_friends.cbegin(), m_friends.cend(),
                                      [](const OnlineUser &u) { return u.isOnline; }));
    m_friendRows.update(rows);
    // Sent last, so a listener finds the list, the count and the rows already agreeing.
    emit friendsChanged();
}

void FriendsManager::setRequests(QList<FriendRequest> requests) {
    if (requests == m_requests)
        return;
    m_requests = std::move(requests);
    emit requestsChanged();
}

void FriendsManager::setResults(QList<OnlineUser> results) {
    if (results == m_results)
        return;
    m_results = std::move(results);
    emit resultsChanged();
}

void FriendsManager::setSearchMode(bool on) {
    if (m_searchMode == on)
        return;
    m_searchMode = on;
    emit changed();
}

void FriendsManager::setSearchText(const QString &text) {
    if (text == m_searchText)
        return;
    m_searchText = text;
    // Starting a running timer begins its wait anew, so "a", "an", "ann" typed quickly lead to one
    // search, for "ann".
    m_searchDelay.start();
    emit changed();
}

void FriendsManager::clearSearch() {
    // Stopped first, or a search still waiting for its delay would fire after the clearing.
    m_searchDelay.stop();
    m_searchText.clear();
    m_searchMode = false;
    m_searchError.clear();
    setResults({});
    emit changed();
}

QCoro::Task<> FriendsManager::loadAll() {
    QPointer<FriendsManager> self(this);
    m_loading = true;
    m_error.clear();
    emit changed();
    // Both loads start before either is awaited, so they run side by side. Each catches its own
    // call's failure, so the loading flag is reset below even when one fails.
    auto friends = loadFriends();
    auto requests = loadRequests();
    co_await friends;
    co_await requests;
    if (!self)
        co_return;
    m_loading = false;
    emit changed();
}

QCoro::Task<> FriendsManager::loadFriends() {
    QPointer<FriendsManager> self(this);
    // Lives in the coroutine until the load ends, by whichever exit; refresh() looks at it through
    // busy().
    const InFlight::Turn turn = m_friendsLoads.begin();
    try {
        const QJsonValue body = co_await m_backend->get(QStringLiteral("/friends"));
        QList<OnlineUser> friends = OnlineUser::listFromJson(body);
        if (!self)
            co_return;
        setFriends(std::move(friends));
        m_error.clear();
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        // Only the error changes here: the friends shown before the failure stay on screen.
        m_error = failureText(e);
    }
    emit changed();
}

QCoro::Task<> FriendsManager::loadRequests() {
    QPointer<FriendsManager> self(this);
    const InFlight::Turn turn = m_requestsLoads.begin();
    try {
        const QJsonValue body = co_await m_backend->get(QStringLiteral("/friends/requests"));
        QList<FriendRequest> requests = FriendRequest::listFromJson(body);
        if (!self)
            co_return;
        setRequests(std::move(requests));
    } catch (const std::exception &) {
        // The requests strip keeps what it showed.
    }
}

// The text is taken by value, since the coroutine outlives the caller's string and m_searchText
// may change during the call.
QCoro::Task<> FriendsManager::search(QString text) {
    QPointer<FriendsManager> self(this);
    const QString query = text.trimmed();
    // Text of nothing but spaces counts as empty: it clears the results without asking the
    // backend.
    if (query.isEmpty()) {
        m_searchError.clear();
        setResults({});
        emit changed();
        co_return;
    }
    m_searching = true;
    emit changed();
    try {
        QUrlQuery q;
        q.addQueryItem(QStringLiteral("q"), query);
        const QJsonValue body = co_await m_backend->get(QStringLiteral("/users/search"), q);
        QList<OnlineUser> users = OnlineUser::listFromJson(body);
        if (!self)
            co_return;
        // Drops the entry whose id is m_myId, so users are not offered themselves.
        users.removeIf([this](const OnlineUser &u) { return u.id == m_myId; });
        setResults(std::move(users));
        m_searchError.clear();
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        // The results stay; an empty list must not read as "nobody found".
        m_searchError =
            StoreConnection::isUnreachable(e) ? StoreConnection::kNeedsConnection : QString();
    }
    m_searching = false;
    emit changed();
}

// Results are looked through before friends, so a user in both is returned with the pending
// request id the search gave. The copy stays valid when a later load replaces the lists.
std::optional<OnlineUser> FriendsManager::findUser(const QString &userId) const {
    for (const QList<OnlineUser> *list : {&m_results, &m_friends}) {
        for (const OnlineUser &user : *list) {
            if (user.id == userId)
                return user;
        }
    }
    return std::nullopt;
}

void FriendsManager::openChat(const QString &userId) {
    if (const auto user = findUser(userId))
        dovrek::openChat(*user);
}

void FriendsManager::sendRequest(const QString &userId) {
    // The lambda captures nothing and takes parameters instead: parameters are copied into the
    // coroutine's frame, while captures would die with the temporary lambda at the first
    // suspension.
    detach(
        [](QPointer<FriendsManager> self, QString id) -> QCoro::Task<> {
            co_await self->quietly(
                self->m_backend->post(QStringLiteral("/friends/request/") + segment(id)));
            // Runs after a failed call too, with the text as it stands now; if the search was
            // cleared meanwhile, the results just stay empty.
            if (self)
                co_await self->search(self->m_searchText);
        }(this, userId),
        "friend request");
}

void FriendsManager::acceptFromSearch(const QString &userId) {
    const auto user = findUser(userId);
    // The backend accepts by request id, not user id, so a user who is unknown or has no pending
    // request is ignored.
    if (!user || !user->hasPendingRequest())
        return;
    detach(
        [](QPointer<FriendsManager> self, QString requestId) -> QCoro::Task<> {
            co_await self->quietly(
                self->m_backend->post(QStringLiteral("/friends/accept/") + segment(requestId)));
            if (!self)
                co_return;
            // Accepting alters both the friends and the user's entry in the results, so the two
            // are reloaded side by side.
            auto friends = self->loadFriends();
            auto results = self->search(self->m_searchText);
            co_await friends;
            co_await results;
        }(this, user->pendingRequestId),
        "friend request accept");
}

void FriendsManager::cancelOrDeleteRequest(const QString &userId) {
    const auto user = findUser(userId);
    if (!user || !user->hasPendingRequest())
        return;
    detach(
        [](QPointer<FriendsManager> self, QString requestId) -> QCoro::Task<> {
            // Withdraws by the request's id, taken from the user found above. Only the search is
            // repeated; the friends list is left to the next refresh.
            co_await self->quietly(
                self->m_backend->del(QStringLiteral("/friends/") + segment(requestId)));
            if (self)
                co_await self->search(self->m_searchText);
        }(this, user->pendingRequestId),
        "friend request cancel");
}

void FriendsManager::acceptRequest(const QString &requestId) {
    detach(
        [](QPointer<FriendsManager> self, QString id) -> QCoro::Task<> {
            co_await self->quietly(
                self->m_backend->post(QStringLiteral("/friends/accept/") + segment(id)));
            // A full load, with the loading flag shown: the request should leave one list and the
            // friend appear in the other. It also runs after a failed call.
            if (self)
                co_await self->loadAll();
        }(this, requestId),
        "friend request accept");
}

void FriendsManager::declineRequest(const QString &requestId) {
    detach(
        [](QPointer<FriendsManager> self, QString id) -> QCoro::Task<> {
            // Unlike the other actions, this one needs success: after a failure the request stays
            // listed.
            if (!co_await self->quietly(
                    self->m_backend->post(QStringLiteral("/friends/decline/") + segment(id))))
                co_return;
            if (!self)
                co_return;
            // Copied after the call, so requests that a refresh brought meanwhile are kept:
            // declining r2 of r1, r2, r3 leaves r1, r3. If a refresh already removed it,
            // setRequests() sees no difference and signals nothing.
            QList<FriendRequest> left = self->m_requests;
            left.removeIf([&id](const FriendRequest &r) { return r.id == id; });
            self->setRequests(std::move(left));
        }(this, requestId),
        "friend request decline");
}

} // namespace dovrek
