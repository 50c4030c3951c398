#pragma once

#include "features/online_chat/models/OnlineUser.h"
#include "app/contacts/ContactList.h"

#include "core/db/CachedContact.h"

#include <QCoroTask>
#include <QObject>
#include <QTimer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>
#include <utility>

namespace dovrek {

class FriendsBackend;
class WindowModeProvider;

// The state behind the contact panel: the friends from the backend (kept in
// the contact cache), the LAN peers of the last scan, the filter, and the
// one-time offer to remove friends not seen for 15 days.
class ChatPanelState : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(ChatPanelState)
    // Rows of the unified list: a header row {kind "header", section,
    // headerKind} before each section, then its contacts {kind ("lan",
    // "online", "offline"), contactIndex, name, subtitle, online, tag,
    // letter, section, unread}.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY rowsChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY rowsChanged)
    // The first load is under way and there is nothing to show yet.
    Q_PROPERTY(bool showSpinner READ showSpinner NOTIFY rowsChanged)
    Q_PROPERTY(QString filter READ filter WRITE setFilter NOTIFY filterChanged)
    // Unread LAN messages by sender name (from the LAN chat screen).
    Q_PROPERTY(QVariantMap unreadCounts MEMBER m_unread WRITE setUnreadCounts NOTIFY rowsChanged)
    // The friend the removal dialog asks about: {userId, displayName}, or
    // empty while no question is open.
    Q_PROPERTY(QVariantMap staleContact READ staleContact NOTIFY staleContactChanged)
public:
    explicit ChatPanelState(QObject *parent = nullptr);
    ~ChatPanelState() override;

    QVariantList rows() const { return m_rows; }
    bool loading() const { return m_loading; }
    bool showSpinner() const;
    QString filter() const { return m_filter; }
    void setFilter(const QString &filter);
    void setUnreadCounts(const QVariantMap &counts);
    QVariantMap staleContact() const;

    QList<OnlineUser> friends() const { return m_friends; }

    // Once per panel, after its first frame: offers each stale friend in
    // turn through staleContact.
    Q_INVOKABLE void checkStaleContacts();
    // The dialog's answer about staleContact: true removes the friend and
    // its cached messages.
    Q_INVOKABLE void answerStale(bool remove);
    // A click on the contact at `index` (its contactIndex): a LAN peer
    // becomes the active peer, a friend's chat window opens.
    Q_INVOKABLE void activate(int index);
    // "LAN скан": asks the LAN chat screen for a scan unless one is running.
    Q_INVOKABLE void requestScan();

    QCoro::Task<> loadNetFriends();

signals:
    void rowsChanged();
    void filterChanged();
    void staleContactChanged();
    void staleCheckFinished();

private:
    QCoro::Task<> loadStale();
    QCoro::Task<> removeStale(CachedContact row);
    void nextStale();
    void rebuild();

    FriendsBackend *m_backend;
    WindowModeProvider *m_cells;
    QList<OnlineUser> m_friends;
    bool m_loading = true;
    QString m_filter;
    QVariantMap m_unread;
    ContactList m_list;
    QVariantList m_rows;
    // The loading and spinner states last announced with the rows.
    std::optional<std::pair<bool, bool>> m_shown;
    QTimer m_refresh;
    bool m_staleCheckDone = false;
    QList<CachedContact> m_staleQueue;
    std::optional<CachedContact> m_asking;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace dovrek
