/*
 * Connects the LAN chat services to the conversations a screen displays. The selected peer is not
 * set here directly: it is read from the window-mode cells, and a change there reloads the
 * conversation model from the store. Incoming messages and local sends go through add(), which
 * writes the store first and then mirrors the change into the model when that conversation is
 * selected. Scans and sends are detached coroutines that may outlive the object, so after each
 * suspension they test a QPointer before touching members.
 */
#include "LanChatState.h"

#include "features/lan_chat/screens/LanServices.h"
#include "features/lan_chat/screens/NotificationThrottle.h"
#include "features/lan_chat/screens/ReceivedFiles.h"
#include "features/lan_chat/services/TcpChatServer.h"
#include "features/lan_chat/services/UdpDiscovery.h"

#include "core/async/Detach.h"
#include "core/config/Config.h"
#include "core/config/Error.h"
#include "core/platform/Notifier.h"
#include "shared/providers/WindowModeProvider.h"

#include <QCoroAsyncGenerator>
#include <QDateTime>
#include <QFileInfo>
#include <QUrl>

namespace dovrek {

namespace {

QString errorText(const std::exception &e) {
    // The pointer form of dynamic_cast gives null for other exception types instead of throwing,
    // so those fall through to what(), read as UTF-8.
    if (const auto *error = dynamic_cast<const Error *>(&e))
        return error->message();
    return QString::fromUtf8(e.what());
}

} // namespace

LanChatState::LanChatState(QObject *parent)
    : QObject(parent)
    , m_server(lanChatServerProvider())
    , m_discovery(lanDiscoveryProvider())
    , m_cells(windowModeProvider())
    , m_client(std::make_shared<TcpChatClient>())
    , m_notifications(new NotificationThrottle(
          NotificationThrottle::Options::fromConfig(),
          [](const QString &address, const QString &title, const QString &body) {
              Notifier::instance().show(QStringLiteral("lan:") + address, title, body);
          },
          this)) {
    connect(m_cells, &WindowModeProvider::lanScanRequestChanged, this,
            &LanChatState::scanRequested);
    // Single-shot, and started by the first peer of a batch: peers heard before it fires go out in
    // the same update.
    m_peersPublish.setSingleShot(true);
    m_peersPublish.setInterval(Config::instance().timings.lanPeersPublish);
    connect(&m_peersPublish, &QTimer::timeout, this, [this] { m_cells->setLanPeers(m_scanPeers); });
    connect(m_cells, &WindowModeProvider::activeLanPeerChanged, this,
            &LanChatState::selectFromCell);
    // The cell may already hold a peer when the screen is made, and no change signal would come
    // for that one.
    selectFromCell();
}

void LanChatState::componentComplete() {
    startServer();
}

void LanChatState::setUserName(const QString &name) {
    if (m_userName == name)
        return;
    m_userName = name;
    // Announce under the new name from now on.
    if (m_started)
        m_discovery->startAdvertising(announceName());
    emit userNameChanged();
}

LanChatState::~LanChatState() {
    if (!m_started)
        return;
    // Disconnected before stopping, so that nothing the server emits while it shuts down reaches a
    // half-destroyed object.
    m_server->disconnect(this);
    m_server->stop();
    m_discovery->stop();
}

void LanChatState::startServer() {
    // Set before start() can throw: the destructor must still stop the announcing when the port
    // was taken, and setUserName() must still announce anew.
    m_started = true;
    try {
        m_server->start();
        connect(m_server, &TcpChatServer::messageReceived, this, &LanChatState::received);
    } catch (const std::exception &) {
        // A port that is taken is not reported: this machine still sends and
        // scans, it only cannot receive.
    }
    m_discovery->startAdvertising(announceName());
}

QString LanChatState::announceName() const {
    return m_userName.isEmpty() ? QStringLiteral("User") : m_userName;
}

QString LanChatState::sendingName() const {
    return m_userName.isEmpty() ? QStringLiteral("Me") : m_userName;
}

QVariant LanChatState::selectedPeerValue() const {
    return m_selected ? QVariant::fromValue(*m_selected) : QVariant();
}

std::optional<ConversationKey> LanChatState::selectedKey() const {
    if (!m_selected)
        return std::nullopt;
    return ConversationKey{m_selected->address, m_selected->name};
}

bool LanChatState::isSelected(const ConversationKey &key) const {
    return m_selected && m_selected->address == key.address && m_selected->name == key.name;
}

void LanChatState::selectFromCell() {
    const std::optional<Peer> peer = m_cells->activeLanPeer();
    // Peers are the same by address and port; a new name for the same peer
    // is another conversation (the name is part of its key).
    if (sameAs(peer, m_selected))
        return;
    // Assigned before the lookup below, because selectedKey() reads m_selected. A peer without a
    // stored conversation gives a null pointer, and the model is reset to an empty list with
    // nothing dropped.
    m_selected = peer;
    const ConversationStore::Conversation *c = peer ? m_store.find(*selectedKey()) : nullptr;
    m_conversation.reset(c ? c->entries : QList<LanEntry>(), c ? c->dropped : 0);
    if (peer)
        clearUnread(*selectedKey());
    emit selectedPeerChanged();
}

void LanChatState::back() {
    // Clears only the cell; its change signal runs selectFromCell(), which resets the selection
    // and the model.
    m_cells->setActiveLanPeer(std::nullopt);
}

void LanChatState::setWindowShown(bool shown) {
    if (m_windowShown == shown)
        return;
    m_windowShown = shown;
    // Messages for the selected peer are counted as unread while the window is hidden, so showing
    // the window counts as reading them.
    if (shown && m_selected)
        clearUnread(*selectedKey());
    emit windowShownChanged();
}

void LanChatState::clearUnread(const ConversationKey &key) {
    if (m_unread.remove(key.text()) > 0)
        emit unreadCountsChanged();
}

void LanChatState::add(const ConversationKey &key, const LanEntry &entry) {
    const ConversationStore::Added added = m_store.add(key, entry, selectedKey());
    bool unreadGone = false;
    // Evicted conversations lose their unread counts too, or the map would keep keys the store no
    // longer has. The remove() call stands left of || so that it runs for every evicted key; the
    // other way round, the first hit would skip the rest.
    for (const ConversationKey &gone : added.evicted)
        unreadGone = m_unread.remove(gone.text()) > 0 || unreadGone;
    if (unreadGone)
        emit unreadCountsChanged();
    if (isSelected(key)) {
        // The store has already dropped this many of the oldest entries to stay within its bounds;
        // the model drops the same number before appending, so both hold the same list.
        m_conversation.dropFront(added.dropped);
        m_conversation.append(entry);
        emit messageShown();
    }
}

void LanChatState::received(const ChatMessage &message) {
    // Filed under where it came from as well as the name it claims: a host
    // cannot post into another's conversation by taking its name.
    const ConversationKey key{message.senderAddress.value_or(QString()), message.sender};
    add(key, LanEntry{message});
    const bool onShow = m_windowShown && isSelected(key);
    if (onShow)
        return;
    // A key not yet in the map yields an invalid QVariant, whose toInt() is 0, so the first unread
    // message stores 1.
    m_unread.insert(key.text(), m_unread.value(key.text()).toInt() + 1);
    emit unreadCountsChanged();
    const QString body = message.type == MessageType::File
                             ? message.fileName.value_or(QStringLiteral("Файл"))
                             : message.text.value_or(QString());
    // Throttled by address alone: two names used from one address have separate unread counts but
    // share one notification limit.
    m_notifications->post(key.address, message.sender + QStringLiteral(" · ") + key.address, body);
}

void LanChatState::scanRequested() {
    if (m_discovering)
        return; // one scan at a time; a request during one is dropped
    detach(discover(), "LAN scan");
}

QCoro::Task<> LanChatState::discover() {
    QPointer self(this);
    // Copied to locals because the end of the scan still needs the cells when this object, and its
    // members with it, are gone.
    UdpDiscovery *discovery = m_discovery;
    WindowModeProvider *cells = m_cells;
    m_discovering = true;
    emit discoveringChanged();
    cells->setLanDiscovering(true);
    cells->setLanPeers({});
    m_scanPeers.clear();

    // One peer per address, in the order addresses were first heard; the
    // list is shown a batch at a time, not once per announcement.
    try {
        QCORO_FOREACH(const Peer &peer, discovery->scan(announceName())) {
            if (!self)
                break;
            QList<Peer> &peers = self->m_scanPeers;
            // A repeated address overwrites its entry in place: hearing A, B, then A under a new
            // name leaves the new A first and B second.
            const auto same = std::find_if(peers.begin(), peers.end(), [&](const Peer &p) {
                return p.address == peer.address;
            });
            if (same != peers.end())
                *same = peer;
            else
                peers.append(peer);
            // A running timer is left alone. Restarting it for each peer would push the update
            // back as long as announcements keep coming.
            if (!self->m_peersPublish.isActive())
                self->m_peersPublish.start();
        }
    } catch (...) {
        // A failed scan ends like a finished one, with what it found.
    }
    if (self) {
        // Stopped before the final publish, so the last batch appears at once and is not sent a
        // second time by a late timeout.
        self->m_peersPublish.stop();
        cells->setLanPeers(self->m_scanPeers);
    }
    // Also when the screen went during the scan: the panel's scan button
    // would otherwise spin for good.
    cells->setLanDiscovering(false);
    if (!self)
        co_return;
    m_discovering = false;
    emit discoveringChanged();
}

void LanChatState::sendText(const QString &text) {
    const QString trimmed = text.trimmed();
    if (!m_selected || trimmed.isEmpty())
        return;
    ChatMessage shown;
    shown.id = QString::number(QDateTime::currentMSecsSinceEpoch());
    shown.sender = sendingName();
    shown.type = MessageType::Text;
    shown.text = trimmed;
    shown.timestamp = Timestamp::now();
    shown.isMine = true;
    add(*selectedKey(), LanEntry{shown});
    // The peer is passed by value, so selecting another one during the send does not redirect it.
    detach(runTextSend(*m_selected, trimmed, sendingName()), "LAN text send");
}

QCoro::Task<> LanChatState::runTextSend(Peer peer, QString text, QString sender) {
    QPointer self(this);
    // This copy keeps the client alive until the send ends, even if the screen goes first.
    const std::shared_ptr<TcpChatClient> client = m_client;
    QString failure;
    try {
        co_await client->sendText(peer, text, sender);
    } catch (const std::exception &e) {
        failure = errorText(e);
    }
    if (!failure.isEmpty() && self)
        emit failed(QStringLiteral("Илгээхэд алдаа: ") + failure);
}

void LanChatState::sendFile(const QVariant &file) {
    if (!m_selected)
        return;
    const QUrl url = file.toUrl();
    const QString path = url.isLocalFile() ? url.toLocalFile() : file.toString();
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isFile())
        return; // cancelled, or gone since it was picked
    const qint64 size = info.size();
    const qint64 max = TcpChatClient::maxBytesForPeer(m_selected->address);
    // A file of exactly the limit is still sent.
    if (size > max) {
        emit failed(QStringLiteral("File too large (") + TcpChatClient::fileSizeLabel(size) +
                    QStringLiteral("). Max for this connection: ") +
                    TcpChatClient::fileSizeLabel(max));
        return;
    }
    // Shown while it goes, with its progress; kept when the send succeeds.
    ChatMessage shown;
    shown.id = QString::number(QDateTime::currentMSecsSinceEpoch());
    shown.sender = sendingName();
    shown.type = MessageType::File;
    shown.fileName = info.fileName();
    shown.fileSize = size;
    shown.timestamp = Timestamp::now();
    shown.isMine = true;
    // Two sends in one millisecond keep apart.
    while (m_store.entry(*selectedKey(), shown.id))
        shown.id += QLatin1Char('+');
    // A QCoro task runs at once up to its first suspension, so the entry is stored before this
    // returns. The id check above relies on that: a second send in the same millisecond finds the
    // first id and appends "+".
    detach(runFileSend(*m_selected, path, sendingName(), shown), "LAN file send");
}

QCoro::Task<> LanChatState::runFileSend(Peer peer, QString path, QString sender,
                                        ChatMessage shown) {
    QPointer self(this);
    const std::shared_ptr<TcpChatClient> client = m_client;
    // Built from the copied peer, not the current selection, so progress and removal reach the
    // right conversation after a switch.
    const ConversationKey key{peer.address, peer.name};
    const QString id = shown.id;
    add(key, LanEntry{shown, 0});
    // The client may report progress after the screen has gone, hence the check of self before any
    // member. The entry can also be missing, when the store has dropped it meanwhile. The store is
    // updated as well as the model, so reselecting the peer shows the current progress.
    const auto setSent = [this, self, key, id](qint64 sent) {
        if (!self)
            return;
        if (LanEntry *e = m_store.entry(key, id))
            e->sentBytes = sent;
        if (isSelected(key))
            m_conversation.setSentBytes(id, sent);
    };
    QString failure;
    try {
        co_await client->sendFile(peer, path, sender, setSent);
    } catch (const std::exception &e) {
        failure = errorText(e);
        if (const auto *error = dynamic_cast<const Error *>(&e);
            error && error->message() == TcpChatClient::kTooLargeMessage)
            failure = QStringLiteral("Exception: ") + failure;
    }
    if (!self)
        co_return;
    if (failure.isEmpty()) {
        // Replaces the byte count with -1, which no progress report of a running send would give,
        // to mark the entry as no longer in transfer.
        setSent(-1);
        co_return;
    }
    // What did not go is not shown as sent.
    m_store.removeEntry(key, id);
    if (isSelected(key))
        m_conversation.remove(id);
    emit failed(failure);
}

void LanChatState::openReceived(const QString &localPath) {
    // Judged against the server's storage folder at each click: a stored "report.pdf" opens, a
    // stored "setup.exe" is shown in the file manager, and a path outside the folder or a file
    // since deleted is refused with a message.
    switch (ReceivedFiles::actionFor(m_server->storageDir(), localPath)) {
    case ReceivedFiles::Action::Open:
        ReceivedFiles::open(localPath);
        break;
    case ReceivedFiles::Action::Reveal:
        ReceivedFiles::reveal(localPath);
        break;
    case ReceivedFiles::Action::Refuse:
        emit failed(QStringLiteral("Файл олдсонгүй"));
        break;
    }
}

} // namespace dovrek
