#pragma once

#include "app/contacts/ContactFilterModel.h"
#include "app/contacts/ContactList.h"
#include "shared/providers/ContactModel.h"
#include "features/online_chat/models/OnlineUser.h"

#include "core/async/InFlight.h"
#include "core/db/CachedContact.h"

#include <QCoroTask>
#include <QObject>
#include <QTimer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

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
    // The unified list as shown: the contacts that pass the filter, their
    // kind naming the section.
    Q_PROPERTY(dovrek::ContactFilterModel *model READ model CONSTANT)
    Q_PROPERTY(bool loading READ loading NOTIFY rowsChanged)
    // The first load is under way and there is nothing to show yet.
    Q_PROPERTY(bool showSpinner READ showSpinner NOTIFY rowsChanged)
    Q_PROPERTY(QString filter READ filter WRITE setFilter NOTIFY filterChanged)
    // Unread LAN messages by conversation (from the LAN chat screen).
    Q_PROPERTY(QVariantMap unreadCounts MEMBER m_unread WRITE setUnreadCounts NOTIFY rowsChanged)
    // The friend the removal dialog asks about: {userId, displayName}, or
    // empty while no question is open.
    Q_PROPERTY(QVariantMap staleContact READ staleContact NOTIFY staleContactChanged)
public:
    explicit ChatPanelState(QObject *parent = nullptr);
    ~ChatPanelState() override;

    ContactFilterModel *model() { return &m_filtered; }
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
    // A click on the contact at `row` of the list as shown: a LAN peer
    // becomes the active peer, a friend's chat window opens.
    Q_INVOKABLE void activate(int row);
    // "LAN скан": asks the LAN chat screen for a scan unless one is running.
    Q_INVOKABLE void requestScan();

    QCoro::Task<> loadNetFriends();

signals:
    // The contacts or the loading state changed; a refresh that changes
    // nothing on screen does not say so.
    void rowsChanged();
    void filterChanged();
    void staleContactChanged();
    void staleCheckFinished();

private:
    // A refresh of the timer or of the return to online; skipped while a
    // load is still on its way or the backend's back-off holds it.
    void refreshFriends();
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
    // All contacts, before the filter; the model's rows in the same order.
    ContactList m_list;
    ContactModel m_all;
    ContactFilterModel m_filtered;
    // The loading and spinner states last announced with the rows.
    std::optional<std::pair<bool, bool>> m_shown;
    QTimer m_refresh;
    InFlight m_friendsLoads;
    bool m_staleCheckDone = false;
    QList<CachedContact> m_staleQueue;
    std::optional<CachedContact> m_asking;
};

} // namespace dovrek
