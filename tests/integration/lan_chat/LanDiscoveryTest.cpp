/*
 * Runs UdpDiscovery instances against each other and against hand-made datagrams, all on loopback.
 * Each case takes a fresh discovery port, builds its announcers and scanners from the same
 * options(), and lets collect() run a scan while timers or a thread feed it datagrams. The peers
 * found are compared as one sorted string. The cases cover which senders count as peers, how
 * payloads are parsed, the limits under a flood, and how scanning and announcing end.
 */
#include "features/lan_chat/services/LanLimits.h"
#include "features/lan_chat/services/UdpDiscovery.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QNetworkDatagram>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QUdpSocket>

#include <atomic>
#include <memory>

using namespace dovrek;

namespace {

// Announcements here go to the loopback broadcast address only.
const QHostAddress kLoopbackBroadcast(QStringLiteral("127.255.255.255"));

// Binding to port 0 makes the system pick an unused port. The probe closes when it goes out of
// scope, so the sockets of the case can then bind that port.
quint16 freeUdpPort() {
    QUdpSocket probe;
    probe.bind(QHostAddress::LocalHost, 0);
    return probe.localPort();
}

// Gathers peers until the scan's window ends, or until stopAfter have come; the default -1 never
// equals a size, so it sets no limit. The name is taken by value because the coroutine frame must
// own it across suspensions, while discovery is a reference and must outlive the task.
QCoro::Task<QList<Peer>> collect(UdpDiscovery &discovery, QString name, int stopAfter = -1) {
    QList<Peer> out;
    QCORO_FOREACH(const Peer &peer, discovery.scan(name)) {
        out << peer;
        if (out.size() == stopAfter)
            break;
    }
    co_return out;
}

QString describe(const QList<Peer> &peers) {
    QStringList out;
    for (const Peer &p : peers)
        out << QStringLiteral("%1@%2:%3").arg(p.name, p.address).arg(p.port);
    // Peers come in the order their datagrams arrive, which varies between runs, so expected
    // strings list them sorted.
    out.sort();
    return out.join(QLatin1Char(' '));
}

} // namespace

class LanDiscoveryTest : public QObject {
    Q_OBJECT

    quint16 m_port = 0;

    UdpDiscovery::Options options(int chatPort, QSet<QString> local = {}) const {
        UdpDiscovery::Options o;
        o.discoveryPort = m_port;
        o.chatPort = chatPort;
        o.destination = kLoopbackBroadcast.toString();
        o.directedBroadcasts = false;
        o.announceInterval = std::chrono::milliseconds(100);
        o.scanWindow = std::chrono::milliseconds(700);
        o.listLocalAddresses = [local] {
            return local;
        };
        return o;
    }

    void sendRaw(const QByteArray &payload) const {
        QUdpSocket s;
        s.writeDatagram(payload, kLoopbackBroadcast, m_port);
    }

private slots:
    // Runs before each case, so late datagrams of the previous one go to another port.
    void init() { m_port = freeUdpPort(); }

    void scanHearsEachPeerOnce() {
        UdpDiscovery announcer(options(2222));
        announcer.startAdvertising(QStringLiteral("Дорж"));
        QVERIFY(announcer.isAdvertising());
        UdpDiscovery scanner(options(1111));
        // At a 100 ms interval the announcer is heard several times within the 700 ms window, yet
        // one entry is expected.
        const QList<Peer> peers = QCoro::waitFor(collect(scanner, QStringLiteral("Бат-Эрдэнэ")));
        QCOMPARE(describe(peers), QStringLiteral("Дорж@127.0.0.1:2222"));
    }

    // The scanner's own announcements (of the scan and of its announcing
    // socket) come back from loopback and are left out; another client on
    // this machine (another port) and one at another loopback address, even
    // under the same name and port, are peers.
    void ownAnnouncementsAreNotPeers() {
        UdpDiscovery scanner(options(1111));
        scanner.startAdvertising(QStringLiteral("Ану"));
        UdpDiscovery sibling(options(2222));
        sibling.startAdvertising(QStringLiteral("Ану"));
        QUdpSocket other;
        QVERIFY(other.bind(QHostAddress(QStringLiteral("127.0.0.2")), 0));
        QTimer::singleShot(100, this, [this, &other] {
            for (const char *payload : {"DOVREK_PEER:Бат:54321", "DOVREK_PEER:Ану:1111"})
                other.writeDatagram(QByteArray(payload), kLoopbackBroadcast, m_port);
        });
        const QList<Peer> peers = QCoro::waitFor(collect(scanner, QStringLiteral("Ану")));
        QCOMPARE(describe(peers), QStringLiteral("Ану@127.0.0.1:2222 Ану@127.0.0.2:1111 "
                                                 "Бат@127.0.0.2:54321"));
    }

    void ownAddressesAreIgnored() {
        UdpDiscovery announcer(options(2222));
        announcer.startAdvertising(QStringLiteral("Дорж"));
        UdpDiscovery scanner(options(1111, {QStringLiteral("127.0.0.1")}));
        QElapsedTimer t;
        t.start();
        const QList<Peer> peers = QCoro::waitFor(collect(scanner, QStringLiteral("Бат")));
        QVERIFY2(peers.isEmpty(), qPrintable(describe(peers)));
        // An empty scan still lasts its window and then ends.
        QVERIFY(t.elapsed() >= 600);
        QVERIFY(t.elapsed() < 3000);
        QCOMPARE(scanner.localAddresses(), QSet<QString>({QStringLiteral("127.0.0.1")}));
    }

    // Three equal announcements give one peer, and a second port under the same name gives
    // another. A missing port, a foreign prefix and invalid UTF-8 give none. Surrounding
    // whitespace is trimmed, and the unreadable port "x" becomes 54321.
    void datagramRules() {
        UdpDiscovery scanner(options(1111));
        QTimer::singleShot(100, this, [this] {
            for (int i = 0; i < 3; ++i)
                sendRaw("DOVREK_PEER:Bat:5000");
            sendRaw("DOVREK_PEER:Bat:5001");
            sendRaw("DOVREK_PEER:Bat");
            sendRaw("SOMETHING ELSE");
            sendRaw("DOVREK_PEER:B\xff:5002");
            sendRaw(QStringLiteral("  DOVREK_PEER:Хонгор:x \n").toUtf8());
        });
        const QList<Peer> peers = QCoro::waitFor(collect(scanner, QStringLiteral("me")));
        QCOMPARE(describe(peers), QStringLiteral("Bat@127.0.0.1:5000 Bat@127.0.0.1:5001 "
                                                 "Хонгор@127.0.0.1:54321"));
    }

    // One host flooding a scan with announcements under ever new ports (sent
    // straight to 127.0.0.1 from another thread): the scan keeps at most
    // kPeersPerScan peers and the event loop keeps its turns.
    void floodIsBounded() {
        UdpDiscovery scanner(options(1111));
        std::atomic<bool> flooding{true};
        const quint16 port = m_port;
        std::unique_ptr<QThread> sender(QThread::create([&flooding, port] {
            QUdpSocket s;
            // n + 1 runs from 1 to 60000 and wraps, so the ports stay valid and each one looks
            // like a new peer.
            for (int n = 0; flooding; n = (n + 1) % 60000)
                s.writeDatagram("DOVREK_PEER:Flood:" + QByteArray::number(n + 1),
                                QHostAddress::LocalHost, port);
        }));
        QElapsedTimer clock;
        qint64 longestGap = 0, last = 0;
        QTimer tick;
        // A 10 ms tick that comes late shows how long the event loop was kept busy; the longest
        // gap is kept.
        connect(&tick, &QTimer::timeout, this, [&] {
            longestGap = std::max(longestGap, clock.elapsed() - last);
            last = clock.elapsed();
        });
        clock.start();
        tick.start(10);
        sender->start();
        const QList<Peer> peers = QCoro::waitFor(collect(scanner, QStringLiteral("me")));
        // The thread is stopped and joined before any check, because a failed check returns at
        // once and would destroy the flag and the QThread while the thread still uses them.
        flooding = false;
        sender->wait();
        QVERIFY2(peers.size() <= LanLimits::kPeersPerScan,
                 qPrintable(QString::number(peers.size())));
        // Shows that the flood really reached the scan, without which the upper bound would prove
        // nothing.
        QVERIFY(peers.size() > 100);
        QVERIFY2(longestGap < 250, qPrintable(QString::number(longestGap)));
    }

    // One datagram at about 50 ms satisfies stopAfter = 1, and leaving the loop must end the scan
    // well before its 700 ms window.
    void listenerCanEndTheScan() {
        UdpDiscovery scanner(options(1111));
        QTimer::singleShot(50, this, [this] { sendRaw("DOVREK_PEER:Bat:5000"); });
        QElapsedTimer t;
        t.start();
        const QList<Peer> peers = QCoro::waitFor(collect(scanner, QStringLiteral("me"), 1));
        QCOMPARE(peers.size(), 1);
        QVERIFY(t.elapsed() < 600);
    }

    void announcesPeriodicallyUntilStopped() {
        QUdpSocket listener;
        QVERIFY(listener.bind(QHostAddress::AnyIPv4, m_port,
                              QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint));
        UdpDiscovery announcer(options(2222));
        announcer.startAdvertising(QStringLiteral("Бат"));
        int heard = 0;
        QElapsedTimer t;
        t.start();
        while (heard < 4 && t.elapsed() < 3000) {
            QTest::qWait(20);
            while (listener.hasPendingDatagrams()) {
                const QNetworkDatagram d = listener.receiveDatagram();
                QCOMPARE(d.data(), QStringLiteral("DOVREK_PEER:Бат:2222").toUtf8());
                ++heard;
            }
        }
        QCOMPARE(heard, 4);

        announcer.stop();
        QVERIFY(!announcer.isAdvertising());
        // Datagrams sent before stop() may still be queued, so they are drained first; the 300 ms
        // of silence that follows spans three announce intervals.
        QTest::qWait(50);
        while (listener.hasPendingDatagrams())
            listener.receiveDatagram();
        QTest::qWait(300);
        QVERIFY(!listener.hasPendingDatagrams());
        announcer.broadcast(QStringLiteral("Бат")); // no socket: nothing
        QTest::qWait(50);
        QVERIFY(!listener.hasPendingDatagrams());
    }
};

QTEST_GUILESS_MAIN(LanDiscoveryTest)
#include "LanDiscoveryTest.moc"
