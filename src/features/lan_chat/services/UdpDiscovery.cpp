/*
 * Announces this client by UDP broadcast and finds others by listening for the same kind of
 * datagram. startAdvertising() holds a socket and a timer that repeats the announcement until
 * stop(). scan() sends one announcement, reads for the scan window and yields a Peer for each new
 * address and port, borrowing the announcing socket only when it cannot open its own. Both refresh
 * m_localAddresses first, which scan() uses to leave out this machine.
 */
#include "UdpDiscovery.h"

#include "features/lan_chat/services/LanLimits.h"
#include "features/lan_chat/services/SocketActivity.h"

#include <QCoroTimer>
#include <QElapsedTimer>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QUdpSocket>

namespace dovrek {

namespace {

const QString kLimitedBroadcast = QStringLiteral("255.255.255.255");
// Datagrams read before the event loop gets its turn during a scan.
constexpr int kDatagramsPerBurst = 256;

// Decimal digits with an optional sign, nothing else.
std::optional<int> decimal(const QString &text) {
    qsizetype i = 0;
    if (text.startsWith(QLatin1Char('+')) || text.startsWith(QLatin1Char('-')))
        i = 1;
    if (i == text.size())
        return std::nullopt;
    for (qsizetype j = i; j < text.size(); ++j) {
        // toInt() alone would accept surrounding spaces, so the characters are checked first.
        if (text.at(j) < QLatin1Char('0') || text.at(j) > QLatin1Char('9'))
            return std::nullopt;
    }
    bool ok = false;
    // Digits alone do not prove a fit: 99999999999 passes the loop, overflows int and gives
    // nullopt.
    const int value = text.toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

QString addressText(const QHostAddress &address) {
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    return isV4 ? QHostAddress(v4).toString() : address.toString();
}

void closeLater(QUdpSocket *socket) {
    // Runs when the last owner lets go. The socket closes at once; only the object's destruction
    // waits for the event loop.
    socket->close();
    // The socket may be inside its own readyRead when a scan ends.
    socket->deleteLater();
}

} // namespace

UdpDiscovery::Options UdpDiscovery::Options::fromConfig() {
    const Config &config = Config::instance();
    Options o;
    o.destination = config.lanBroadcast;
    // Interface broadcasts are added only to the limited broadcast; another configured destination
    // is used alone.
    o.directedBroadcasts = config.lanBroadcast == kLimitedBroadcast;
    o.announceInterval = config.timings.lanAnnounceInterval;
    o.scanWindow = config.timings.lanScanWindow;
    return o;
}

UdpDiscovery::UdpDiscovery(QObject *parent)
    : UdpDiscovery(Options::fromConfig(), parent) {}

UdpDiscovery::UdpDiscovery(Options options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options)) {
    if (!m_options.listLocalAddresses)
        m_options.listLocalAddresses = &UdpDiscovery::getLocalAddresses;
    connect(&m_timer, &QTimer::timeout, this, [this] { broadcast(m_name); });
}

UdpDiscovery::~UdpDiscovery() = default;

void UdpDiscovery::startAdvertising(const QString &name) {
    stop();
    refreshLocalAddresses();
    m_name = name;
    m_socket = openSocket();
    // The first announcement goes out now, not an interval later. If the port could not be bound,
    // m_socket is null and broadcast() does nothing.
    broadcast(name);
    m_timer.start(m_options.announceInterval);
}

void UdpDiscovery::broadcast(const QString &name) {
    if (m_socket)
        send(*m_socket, name);
}

void UdpDiscovery::stop() {
    m_timer.stop();
    // Drops only this object's share: a scan that borrowed the socket keeps it open until the scan
    // ends.
    m_socket.reset();
}

QCoro::AsyncGenerator<Peer> UdpDiscovery::scan(QString name) {
    refreshLocalAddresses();
    // Copied because startAdvertising() or another scan may replace the member while this
    // coroutine is suspended.
    const QSet<QString> local = m_localAddresses;
    const QSet<QString> loopback = loopbackAddresses();
    std::shared_ptr<QUdpSocket> socket = openSocket();
    if (!socket) {
        // Borrow the announcing socket. It has been hearing announcements
        // all along; those are old news for this scan.
        socket = m_socket;
        while (socket && socket->hasPendingDatagrams()) {
            // A failed read could leave the datagram pending and repeat this loop without end.
            if (!socket->receiveDatagram().isValid())
                break;
        }
    }
    if (!socket)
        co_return;

    // Declared after socket, so it is destroyed first, while the socket it watches still exists.
    SocketActivity activity(socket.get());
    QElapsedTimer clock;
    clock.start();
    send(*socket, name);
    QSet<QString> seen;
    for (;;) {
        int burst = 0;
        // burst is raised last, only when a datagram is waiting. It passes 256 only if a 257th is
        // pending, which is how the code below tells a full burst from an emptied socket. The
        // clock is checked before each read, so a flood cannot stretch the window.
        while (clock.elapsed() < m_options.scanWindow.count() && socket->hasPendingDatagrams() &&
               ++burst <= kDatagramsPerBurst) {
            const QNetworkDatagram datagram = socket->receiveDatagram();
            if (!datagram.isValid())
                break;
            const QString address = addressText(datagram.senderAddress());
            if (local.contains(address))
                continue; // this machine's own announcement
            std::optional<Peer> peer = parseAnnouncement(datagram.data(), address);
            if (!peer)
                continue;
            // Announcements to a loopback broadcast come back from loopback,
            // which is no interface address; this process's own are known by
            // its name and port.
            if (loopback.contains(address) && peer->port == m_options.chatPort &&
                (peer->name == name || peer->name == m_name))
                continue;
            // The name is not part of the key: a peer that repeats itself or changes its name is
            // yielded once, while two chat ports on one address are two peers.
            const QString key = address + QLatin1Char(':') + QString::number(peer->port);
            if (seen.contains(key) || seen.size() >= LanLimits::kPeersPerScan)
                continue;
            seen.insert(key);
            co_yield *peer;
        }
        // Stopping at zero also keeps a negative value away from next(), which would take it as no
        // timeout. Waiting there needs an emptied socket, since QUdpSocket may not signal again
        // while a datagram stays unread.
        const Millis left = m_options.scanWindow - Millis(clock.elapsed());
        if (left <= Millis(0))
            break;
        if (burst > kDatagramsPerBurst)
            co_await QCoro::sleepFor(Millis(0)); // more are waiting: let the window answer first
        else
            co_await activity.next(left);
    }
}

QSet<QString> UdpDiscovery::getLocalAddresses() {
    QSet<QString> out;
    for (const QHostAddress &a : QNetworkInterface::allAddresses()) {
        // Loopback is left to loopbackAddresses(), because scan() drops a local address outright
        // but compares name and port for a loopback one.
        if (a.isLoopback() || a.isLinkLocal())
            continue;
        out.insert(addressText(a));
    }
    return out;
}

QSet<QString> UdpDiscovery::loopbackAddresses() {
    QSet<QString> out{QHostAddress(QHostAddress::LocalHost).toString(),
                      QHostAddress(QHostAddress::LocalHostIPv6).toString()};
    for (const QHostAddress &a : QNetworkInterface::allAddresses()) {
        if (a.isLoopback())
            out.insert(addressText(a));
    }
    return out;
}

QByteArray UdpDiscovery::announcement(const QString &name, int chatPort) {
    return (kPrefix + QLatin1Char(':') + name + QLatin1Char(':') + QString::number(chatPort))
        .toUtf8();
}

std::optional<Peer> UdpDiscovery::parseAnnouncement(QByteArrayView datagram,
                                                    const QString &address) {
    // Names travel in UTF-8; a datagram that is not valid UTF-8 is ignored
    // rather than shown with replacement characters under a wrong name.
    if (!datagram.isValidUtf8())
        return std::nullopt;
    const QString text = QString::fromUtf8(datagram).trimmed();
    if (!text.startsWith(kPrefix))
        return std::nullopt;
    const QStringList pieces = text.split(QLatin1Char(':'));
    if (pieces.size() < 3)
        return std::nullopt;
    // Text that is no number falls back to kChatPort, but a number outside the port range discards
    // the datagram: "abc" gives the default port, "70000" gives no peer.
    const int port = decimal(pieces.at(2)).value_or(kChatPort);
    if (port < 1 || port > 65535)
        return std::nullopt;
    return Peer{pieces.at(1), address, port};
}

std::shared_ptr<QUdpSocket> UdpDiscovery::openSocket() const {
    std::shared_ptr<QUdpSocket> socket(new QUdpSocket, closeLater);
    // Address reuse lets the announcing socket, a scan's socket and other
    // programs share the discovery port. Qt turns on broadcast for UDP.
    if (!socket->bind(QHostAddress(QHostAddress::AnyIPv4), m_options.discoveryPort,
                      QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint))
        return nullptr;
    return socket;
}

void UdpDiscovery::send(QUdpSocket &socket, const QString &name) const {
    // Destinations are worked out at each send, so an interface that comes up later is included in
    // the next announcement.
    const QByteArray payload = announcement(name, m_options.chatPort);
    for (const QHostAddress &to : destinations())
        socket.writeDatagram(payload, to, m_options.discoveryPort); // failures are skipped
}

QList<QHostAddress> UdpDiscovery::destinations() const {
    QList<QHostAddress> out;
    const QHostAddress configured(m_options.destination);
    if (!configured.isNull())
        out.append(configured);
    if (!m_options.directedBroadcasts)
        return out;
    const auto wanted =
        QNetworkInterface::IsUp | QNetworkInterface::IsRunning | QNetworkInterface::CanBroadcast;
    for (const QNetworkInterface &iface : QNetworkInterface::allInterfaces()) {
        if ((iface.flags() & wanted) != wanted || iface.flags() & QNetworkInterface::IsLoopBack)
            continue;
        for (const QNetworkAddressEntry &entry : iface.addressEntries()) {
            const QHostAddress b = entry.broadcast();
            if (entry.ip().protocol() != QAbstractSocket::IPv4Protocol || b.isNull() ||
                b == QHostAddress(QHostAddress::Broadcast) || out.contains(b))
                continue;
            out.append(b);
        }
    }
    return out;
}

void UdpDiscovery::refreshLocalAddresses() {
    m_localAddresses = m_options.listLocalAddresses();
}

} // namespace dovrek
