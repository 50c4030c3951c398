#pragma once

#include "shared/records/Peer.h"
#include "features/lan_chat/screens/ConversationModel.h"
#include "features/lan_chat/screens/ConversationStore.h"
#include "features/lan_chat/services/TcpChatClient.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QTimer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace dovrek {

class TcpChatServer;
class UdpDiscovery;
class NotificationThrottle;
class WindowModeProvider;

// The state behind the LAN chat screen, one per screen. While it exists it
// owns the LAN side of the process: it starts the chat server and the
// announcing when made and stops them when it goes; it scans when the
// contact panel asks (the window-mode cells), keeps the conversations in
// memory keyed by the peer's address and name (within the store's bounds),
// and sends texts and files to the selected peer.
class LanChatState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_NAMED_ELEMENT(LanChat)
    // The `peer` on show, or undefined.
    Q_PROPERTY(QVariant selectedPeer READ selectedPeerValue NOTIFY selectedPeerChanged)
    Q_PROPERTY(bool discovering READ discovering NOTIFY discoveringChanged)
    Q_PROPERTY(dovrek::ConversationModel *conversation READ conversation CONSTANT)
    // Unread messages by conversation (ConversationKey::text()).
    Q_PROPERTY(QVariantMap unreadCounts READ unreadCounts NOTIFY unreadCountsChanged)
    // The signed-in user's effective name; empty when there is none.
    Q_PROPERTY(QString userName READ userName WRITE setUserName NOTIFY userNameChanged)
    // The main window is on screen; messages that arrive while it is not are
    // announced by a desktop notification.
    Q_PROPERTY(bool windowShown READ windowShown WRITE setWindowShown NOTIFY windowShownChanged)
public:
    explicit LanChatState(QObject *parent = nullptr);
    ~LanChatState() override;

    QVariant selectedPeerValue() const;
    bool discovering() const { return m_discovering; }
    ConversationModel *conversation() { return &m_conversation; }
    QVariantMap unreadCounts() const { return m_unread; }
    bool windowShown() const { return m_windowShown; }
    void setWindowShown(bool shown);
    QString userName() const { return m_userName; }
    void setUserName(const QString &name);

    // The LAN side starts once QML has set the properties, so that the first
    // announcement already carries the user's name.
    void classBegin() override {}
    void componentComplete() override;

    // Sends the trimmed text to the selected peer; the message shows at once
    // and stays even when the send fails (reported through failed()).
    Q_INVOKABLE void sendText(const QString &text);
    // Sends the file at a local path or file URL to the selected peer. A
    // missing file ends silently; sizes over the peer's limit are reported.
    Q_INVOKABLE void sendFile(const QVariant &file);
    // "Нээх" on a received file: opens an inert document or medium, and
    // shows anything else in the file manager (see ReceivedFiles).
    Q_INVOKABLE void openReceived(const QString &localPath);
    // The back button: no peer selected; the contact panel shows its list.
    Q_INVOKABLE void back();

    // "address\nname", the key of unreadCounts, for QML.
    Q_INVOKABLE static QString conversationKey(const QString &address, const QString &name) {
        return ConversationKey{address, name}.text();
    }

signals:
    void selectedPeerChanged();
    void discoveringChanged();
    void unreadCountsChanged();
    void userNameChanged();
    void windowShownChanged();
    // A send failed or a file is too large: the text for the snack bar.
    void failed(const QString &text);
    // A message was added to the conversation on show.
    void messageShown();

private:
    void startServer();
    void received(const ChatMessage &message);
    void selectFromCell();
    void scanRequested();
    QCoro::Task<> discover();
    QCoro::Task<> runTextSend(Peer peer, QString text, QString sender);
    QCoro::Task<> runFileSend(Peer peer, QString path, QString sender, ChatMessage shown);
    void add(const ConversationKey &key, const LanEntry &entry);
    void clearUnread(const ConversationKey &key);
    bool isSelected(const ConversationKey &key) const;
    std::optional<ConversationKey> selectedKey() const;
    QString announceName() const;
    QString sendingName() const;

    TcpChatServer *m_server;
    UdpDiscovery *m_discovery;
    WindowModeProvider *m_cells;
    // Shared with the sends under way, which may outlive the screen.
    std::shared_ptr<TcpChatClient> m_client;
    std::optional<Peer> m_selected;
    ConversationStore m_store;
    NotificationThrottle *m_notifications;
    ConversationModel m_conversation;
    QVariantMap m_unread;
    QString m_userName;
    bool m_windowShown = true;
    bool m_discovering = false;
    bool m_started = false;
    // What the running scan has heard, shown in batches (Timings::lanPeersPublish).
    QList<Peer> m_scanPeers;
    QTimer m_peersPublish;
};

} // namespace dovrek
