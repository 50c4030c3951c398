#pragma once

#include "shared/records/Peer.h"

#include "core/config/Config.h"

#include <QByteArray>
#include <QCoroAsyncGenerator>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QSet>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class QUdpSocket;

namespace dovrek {

// Finds other clients on the local network without a server: announces this
// client by UDP broadcast every few seconds, and scans by listening for a
// while and reporting every peer heard. Nothing here reports an error; a
// socket that cannot be opened or a datagram that cannot be sent or read is
// skipped.
class UdpDiscovery : public QObject {
    Q_OBJECT
public:
    static constexpr quint16 kDiscoveryPort = 54322;
    static constexpr int kChatPort = 54321;
    static inline const QString kPrefix = QStringLiteral("DOVREK_PEER");

    struct Options {
        quint16 discoveryPort = kDiscoveryPort;
        int chatPort = kChatPort;                                // announced
        QString destination = QStringLiteral("255.255.255.255"); // of every announcement
        // Also announce to the directed broadcast address of every up,
        // non-loopback IPv4 interface, so that a machine with several networks
        // is heard on all of them and not only where the limited broadcast goes.
        bool directedBroadcasts = true;
        Millis announceInterval{5'000};
        Millis scanWindow{6'000};
        // This machine's addresses, for recognising its own announcements.
        std::function<QSet<QString>()> listLocalAddresses;
        // From the configuration; directed broadcasts only go with the limited
        // broadcast destination, so a configured address is the only target.
        static Options fromConfig();
    };

    explicit UdpDiscovery(QObject *parent = nullptr);
    explicit UdpDiscovery(Options options, QObject *parent = nullptr);
    ~UdpDiscovery() override;

    // Opens the announcing socket, announces once at once and then every
    // announce interval. A second call starts over with the new name.
    void startAdvertising(const QString &name);
    // One announcement on the announcing socket; nothing without one.
    void broadcast(const QString &name);
    // Stops announcing and closes the announcing socket.
    void stop();

    // Listens for the scan window and yields every peer heard, each address
    // and port once, never this process's own announcements, at most
    // LanLimits::kPeersPerScan of them. A flood of datagrams is read in
    // bursts, with the event loop served between them. Stopping the
    // iteration ends the scan.
    QCoro::AsyncGenerator<Peer> scan(QString name);

    bool isAdvertising() const { return m_timer.isActive(); }
    QSet<QString> localAddresses() const { return m_localAddresses; }

    // Addresses of this machine's interfaces, loopback and link-local left
    // out, both address families; empty when they cannot be listed.
    static QSet<QString> getLocalAddresses();
    // The loopback addresses this machine's interfaces carry.
    static QSet<QString> loopbackAddresses();

    // "DOVREK_PEER:<name>:<port>" in UTF-8.
    static QByteArray announcement(const QString &name, int chatPort);
    // The peer an announcement names, or nothing when the datagram is not
    // one or names a port outside 1-65535. An unreadable port gives the chat
    // port.
    static std::optional<Peer> parseAnnouncement(QByteArrayView datagram, const QString &address);

private:
    std::shared_ptr<QUdpSocket> openSocket() const;
    void send(QUdpSocket &socket, const QString &name) const;
    QList<QHostAddress> destinations() const;
    void refreshLocalAddresses();

    Options m_options;
    std::shared_ptr<QUdpSocket> m_socket;
    QTimer m_timer;
    QString m_name;
    QSet<QString> m_localAddresses;
};

} // namespace dovrek
