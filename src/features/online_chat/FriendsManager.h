#pragma once

#include "core/async/Detach.h"
#include "core/async/InFlight.h"
#include "models/FriendRequest.h"
#include "models/OnlineUser.h"
#include "shared/providers/ContactModel.h"

#include <QCoroTask>
#include <QObject>
#include <QQmlParserStatus>
#include <QTimer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace dovrek {

class OnlineBackend;

// The state of the friends manager: friends, requests addressed to the user,
// user search and the actions on them. One lives inside each OnlineChatScreen
// and keeps its lists in memory only. Loads, refreshes and the search run
// independently; for each list the last answer to arrive wins, and a refresh
// leaves out a list whose last load is still on its way. A call that
// cannot reach the backend says that a connection is needed; when the
// backend is back (StoreConnection::backOnline) the lists refresh.
class FriendsManager : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    // The signed-in user's id; search results never show that user.
    Q_PROPERTY(QString myId MEMBER m_myId NOTIFY myIdChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(bool hasError READ hasError NOTIFY changed)
    // The friends as rows, online ones first, each part in the server's
    // order: a refresh changes only the rows that changed, so a view keeps
    // its delegates and its scroll, and one that brings the same friends
    // says nothing.
    Q_PROPERTY(dovrek::ContactModel *friendRows READ friendRows CONSTANT)
    Q_PROPERTY(int onlineCount READ onlineCount NOTIFY friendsChanged)
    Q_PROPERTY(int offlineCount READ offlineCount NOTIFY friendsChanged)
    Q_PROPERTY(int friendCount READ friendCount NOTIFY friendsChanged)
    // The other lists notify only when what they hold changes.
    Q_PROPERTY(QVariantList requests READ requests NOTIFY requestsChanged)
    Q_PROPERTY(int requestCount READ requestCount NOTIFY requestsChanged)
    Q_PROPERTY(QVariantList results READ results NOTIFY resultsChanged)
    Q_PROPERTY(bool searchMode READ searchMode WRITE setSearchMode NOTIFY changed)
    Q_PROPERTY(bool searching READ searching NOTIFY changed)
    // Why the last search brought nothing new ("" when it did): set when the
    // backend could not be reached.
    Q_PROPERTY(QString searchError READ searchError NOTIFY changed)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY changed)

public:
    explicit FriendsManager(QObject *parent = nullptr);

    bool loading() const { return m_loading; }
    QString error() const { return m_error; }
    bool hasError() const { return !m_error.isEmpty(); }
    ContactModel *friendRows() { return &m_friendRows; }
    int onlineCount() const { return m_onlineCount; }
    int offlineCount() const { return int(m_friends.size()) - m_onlineCount; }
    int friendCount() const { return int(m_friends.size()); }
    QVariantList requests() const;
    int requestCount() const { return int(m_requests.size()); }
    QVariantList results() const;
    bool searchMode() const { return m_searchMode; }
    void setSearchMode(bool on);
    bool searching() const { return m_searching; }
    QString searchError() const { return m_searchError; }
    QString searchText() const { return m_searchText; }
    // Every change restarts the search delay; the search runs with the text
    // that the field holds when the delay ends.
    void setSearchText(const QString &text);

    Q_INVOKABLE void reload() { detach(loadAll(), "friends load"); }
    // The clear button: empties the field and the results, leaves search mode.
    Q_INVOKABLE void clearSearch();
    Q_INVOKABLE void openChat(const QString &userId);
    Q_INVOKABLE void sendRequest(const QString &userId);
    Q_INVOKABLE void acceptFromSearch(const QString &userId);
    Q_INVOKABLE void cancelOrDeleteRequest(const QString &userId);
    Q_INVOKABLE void acceptRequest(const QString &requestId);
    Q_INVOKABLE void declineRequest(const QString &requestId);

    void classBegin() override {}
    void componentComplete() override;

signals:
    void changed();
    void friendsChanged();
    void requestsChanged();
    void resultsChanged();
    void myIdChanged();
    // A notice for the user: an action that could not reach the backend.
    void notice(const QString &text);

private:
    void setFriends(QList<OnlineUser> friends);
    void setRequests(QList<FriendRequest> requests);
    void setResults(QList<OnlineUser> results);
    QCoro::Task<> loadAll();
    QCoro::Task<> loadFriends();
    QCoro::Task<> loadRequests();
    QCoro::Task<> search(QString text);
    // The silent refresh of the timer and of the return to online.
    void refresh();
    // Runs an action's backend call, whose refusal the screen does not
    // show; one that cannot reach the backend raises the notice.
    QCoro::Task<bool> quietly(QCoro::Task<QJsonValue> call);
    // The user among the search results (then the friends) with `userId`.
    std::optional<OnlineUser> findUser(const QString &userId) const;

    OnlineBackend *m_backend;
    QString m_myId;
    QList<OnlineUser> m_friends;
    ContactModel m_friendRows;
    int m_onlineCount = 0;
    QList<FriendRequest> m_requests;
    QList<OnlineUser> m_results;
    bool m_loading = true;
    bool m_searchMode = false;
    bool m_searching = false;
    QString m_error;
    QString m_searchError;
    QString m_searchText;
    QTimer m_refresh;
    QTimer m_searchDelay;
    InFlight m_friendsLoads;
    InFlight m_requestsLoads;
};

} // namespace dovrek
