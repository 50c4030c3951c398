// Discovery between two network namespaces joined by a veth pair. Everything
// the peers send stays inside those namespaces; each has a default route over
// its veth end so that the limited broadcast has somewhere to go there.
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>

#include <unistd.h>

namespace {

// What one ip command came to: ok is true only for a normal exit with code 0, and output holds its
// text, or "timed out" in place of it.
struct CommandResult {
    bool ok;
    QString output;
};

// Runs one ip command and blocks for at most 10 seconds. The channels are merged because ip writes
// its errors to standard error, and that text is what a failed step shows in the test log. After a
// kill the second wait reaps the child before the QProcess is destroyed.
CommandResult runCommand(const QStringList &args) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("ip"), args);
    if (!p.waitForFinished(10000)) {
        p.kill();
        p.waitForFinished();
        return {false, QStringLiteral("timed out")};
    }
    return {p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0,
            QString::fromUtf8(p.readAll()).trimmed()};
}

struct Found {
    QStringList localAddresses;
    QList<QJsonObject> peers;
    QByteArray raw; // for failure messages
};

// Sorts the helper's output lines by content: the object with "localAddresses" fills that list,
// and each other non-blank line counts as a peer. A line that is not valid JSON becomes an empty
// object and so also counts as a peer, which makes the tests' check for exactly one peer fail
// instead of hiding the noise.
Found parse(const QByteArray &out) {
    Found f;
    f.raw = out;
    for (const QByteArray &line : out.split('\n')) {
        if (line.trimmed().isEmpty())
            continue;
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        if (o.contains(QStringLiteral("localAddresses")))
            f.localAddresses = o.value(QStringLiteral("localAddresses")).toVariant().toStringList();
        else
            f.peers << o;
    }
    return f;
}

} // namespace

// Builds the two namespaces once in initTestCase and shares them between the tests, which run in
// the order of their declaration. Each test lets runPair start one helper per namespace and then
// compares what the two reported. The second test removes A's default route for good, so a test
// added after it would start without that route.
class LanDiscoveryNetnsTest : public QObject {
    Q_OBJECT

    QString m_nsA, m_nsB, m_ipA, m_ipB;
    // Holds only namespaces that were really added, so that cleanup never tries to delete one this
    // run did not make.
    QStringList m_created;

    // Deleting a namespace also destroys the veth end inside it, so the links need no step of
    // their own. The list is emptied at the end, which makes further calls from cleanupTestCase
    // and the destructor do nothing.
    void removeNamespaces() {
        for (const QString &ns : std::as_const(m_created))
            runCommand({QStringLiteral("netns"), QStringLiteral("del"), ns});
        m_created.clear();
    }

    bool setUp(QString *why) {
        // Process id plus a random number from 0 to 999, so that runs side by side get different
        // names. Linux allows 15 characters for an interface name: three for the prefix and at
        // most ten from the end of the tag make 13.
        const QString tag =
            QStringLiteral("%1%2").arg(getpid()).arg(QRandomGenerator::global()->bounded(1000));
        m_nsA = QStringLiteral("dvk-a-") + tag;
        m_nsB = QStringLiteral("dvk-b-") + tag;
        const QString vethA = QStringLiteral("dva") + tag.right(10);
        const QString vethB = QStringLiteral("dvb") + tag.right(10);
        const int subnet = QRandomGenerator::global()->bounded(1, 250);
        m_ipA = QStringLiteral("10.213.%1.1").arg(subnet);
        m_ipB = QStringLiteral("10.213.%1.2").arg(subnet);

        for (const QString &ns : {m_nsA, m_nsB}) {
            const CommandResult r = runCommand({"netns", "add", ns});
            if (!r.ok) {
                *why = QStringLiteral("ip netns add failed: ") + r.output;
                return false;
            }
            m_created << ns;
        }
        // The order matters: the link must exist before it gets an address, and it must be up
        // before a route over it is accepted. Both veth ends are created directly inside their
        // namespaces, so neither shows up among the host's own interfaces.
        const QList<QStringList> steps = {
            {"link", "add", vethA, "netns", m_nsA, "type", "veth", "peer", "name", vethB, "netns",
             m_nsB},
            {"-n", m_nsA, "link", "set", "lo", "up"},
            {"-n", m_nsB, "link", "set", "lo", "up"},
            {"-n", m_nsA, "addr", "add", m_ipA + "/24", "dev", vethA},
            {"-n", m_nsB, "addr", "add", m_ipB + "/24", "dev", vethB},
            {"-n", m_nsA, "link", "set", vethA, "up"},
            {"-n", m_nsB, "link", "set", vethB, "up"},
            {"-n", m_nsA, "route", "add", "default", "dev", vethA},
            {"-n", m_nsB, "route", "add", "default", "dev", vethB},
        };
        for (const QStringList &step : steps) {
            const CommandResult r = runCommand(step);
            if (!r.ok) {
                *why = QStringLiteral("ip %1 failed: %2").arg(step.join(' '), r.output);
                return false;
            }
        }
        return true;
    }

public:
    ~LanDiscoveryNetnsTest() override { removeNamespaces(); }

private slots:
    void initTestCase() {
        if (geteuid() != 0)
            QSKIP("needs root to create network namespaces (run as root to test discovery over "
                  "veth)");
        QString why;
        if (!setUp(&why)) {
            removeNamespaces();
            if (m_created.isEmpty() && why.startsWith(QLatin1String("ip netns add")))
                QSKIP(qPrintable(QStringLiteral("network namespaces not permitted here: ") + why));
            QFAIL(qPrintable(why));
        }
    }

    void cleanupTestCase() { removeNamespaces(); }

    // Runs the helper in both namespaces; both start announcing and scanning
    // together once each has printed its addresses.
    static bool runPair(const QString &nsA, const QString &nameA, const QString &nsB,
                        const QString &nameB, Found *foundByA, Found *foundByB) {
        const QString helper = qEnvironmentVariable("LAN_DISCOVERY_PEER");
        if (!QFile::exists(helper)) {
            qWarning("LAN_DISCOVERY_PEER names no helper");
            return false;
        }
        // The window of 1500 ms leaves room for several announcements at 200 ms intervals. The
        // linger of 1000 ms keeps the first helper announcing while the other, which may have
        // started a little later, finishes its scan.
        auto start = [&](QProcess &p, const QString &ns, const QString &name) {
            p.start(QStringLiteral("ip"), {"netns", "exec", ns, helper, "--name", name, "--window",
                                           "1500", "--interval", "200", "--linger", "1000"});
        };
        QProcess a, b;
        start(a, nsA, nameA);
        start(b, nsB, nameB);
        // The address line is the sign that a helper is up and waiting on its input. It is only
        // waited for here, not read, so it stays in the buffer and reaches parse with the rest of
        // the output.
        if (!a.waitForReadyRead(10000) || !b.waitForReadyRead(10000)) {
            qWarning("helper did not start");
            return false;
        }
        a.write("go\n");
        b.write("go\n");
        // QProcess writes to a child only while waiting on that child.
        if (!a.waitForBytesWritten(5000) || !b.waitForBytesWritten(5000))
            return false;
        if (!a.waitForFinished(15000) || !b.waitForFinished(15000) || a.exitCode() != 0 ||
            b.exitCode() != 0) {
            qWarning("helper failed: %s %s", a.readAllStandardError().constData(),
                     b.readAllStandardError().constData());
            return false;
        }
        *foundByA = parse(a.readAllStandardOutput());
        *foundByB = parse(b.readAllStandardOutput());
        return true;
    }

    void peersFindEachOtherNeverThemselves() {
        const QString nameA = QStringLiteral("Бат-Эрдэнэ");
        const QString nameB = QStringLiteral("Дорж: Ганбат");
        Found foundByA, foundByB;
        QVERIFY(runPair(m_nsA, nameA, m_nsB, nameB, &foundByA, &foundByB));

        // The loopback interface is up too, but its address must not be listed: the only local
        // address is the one on the veth end.
        QCOMPARE(foundByA.localAddresses, QStringList({m_ipA}));
        QCOMPARE(foundByB.localAddresses, QStringList({m_ipB}));
        // Each hears the other's limited and directed broadcasts, and reports it once.
        QVERIFY2(foundByA.peers.size() == 1, "A: " + foundByA.raw + "B: " + foundByB.raw);
        QVERIFY2(foundByB.peers.size() == 1, "A: " + foundByA.raw + "B: " + foundByB.raw);
        const QJsonObject seenByA = foundByA.peers.first();
        const QJsonObject seenByB = foundByB.peers.first();
        QCOMPARE(seenByA.value("address").toString(), m_ipB);
        QCOMPARE(seenByA.value("port").toInt(), 54321);
        // A colon in a name cuts it there; the rest is not a port.
        QCOMPARE(seenByA.value("name").toString(), QStringLiteral("Дорж"));
        QCOMPARE(seenByB.value("address").toString(), m_ipA);
        QCOMPARE(seenByB.value("port").toInt(), 54321);
        QCOMPARE(seenByB.value("name").toString(), nameA);
    }

    // Without a default route the limited broadcast cannot leave A, as on a
    // machine whose other networks are not where that broadcast goes; the
    // directed broadcast of A's interface still reaches B.
    void directedBroadcastReachesWithoutDefaultRoute() {
        // The route is not put back, so this test has to stay behind the one that needs the
        // limited broadcast from A.
        const CommandResult r = runCommand({"-n", m_nsA, "route", "del", "default"});
        QVERIFY2(r.ok, qPrintable(r.output));
        Found foundByA, foundByB;
        QVERIFY(runPair(m_nsA, QStringLiteral("Сараа"), m_nsB, QStringLiteral("Дорж"), &foundByA,
                        &foundByB));
        QVERIFY2(foundByB.peers.size() == 1, "A: " + foundByA.raw + "B: " + foundByB.raw);
        QCOMPARE(foundByB.peers.first().value("address").toString(), m_ipA);
        QCOMPARE(foundByB.peers.first().value("name").toString(), QStringLiteral("Сараа"));
        QVERIFY2(foundByA.peers.size() == 1, "A: " + foundByA.raw + "B: " + foundByB.raw);
    }
};

QTEST_GUILESS_MAIN(LanDiscoveryNetnsTest)
#include "LanDiscoveryNetnsTest.moc"
