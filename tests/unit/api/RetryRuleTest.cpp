// The back-off rule of background requests, on a clock and a random source
// of the test's own.
#include "core/api/RetryRule.h"

#include <QTest>

using namespace dovrek;
using namespace std::chrono_literals;

namespace {

struct Rig {
    RetryRule::Clock::time_point at{};
    double random = 1.0;
    RetryRule rule{{1'000ms, 8'000ms, 60'000ms, 30'000ms},
                   [this] { return random; },
                   [this] {
                       return at;
                   }};

    // Fails a request of its own and says how long the next one waits.
    Millis fail(std::optional<Millis> retryAfter = std::nullopt) {
        rule.failed(rule.started(), retryAfter);
        return rule.wait();
    }
    void pass(Millis time) { at += time; }
};

} // namespace

class RetryRuleTest : public QObject {
    Q_OBJECT

private slots:
    // Each failure doubles the ceiling from the first pause up to the
    // longest; the pause is drawn between the first pause and the ceiling.
    void backOffWithJitterAndReset() {
        Rig rig;
        QVERIFY(rig.rule.admit());
        QList<Millis> longest;
        for (int i = 0; i < 6; ++i) {
            longest << rig.fail();
            rig.pass(longest.last());
            QVERIFY(rig.rule.admit()); // the probe
        }
        QCOMPARE(longest, (QList<Millis>{1s, 2s, 4s, 8s, 8s, 8s}));
        rig.random = 0;
        QCOMPARE(rig.fail(), 1s);
        rig.random = 0.5;
        rig.pass(1s);
        QVERIFY(rig.rule.admit());
        QCOMPARE(rig.fail(), 4'500ms); // 1 s + half of (8 s - 1 s)

        // The first success resets: the next failure starts from the first pause.
        rig.pass(5s);
        QVERIFY(rig.rule.admit());
        rig.rule.succeeded(rig.rule.started());
        QVERIFY(!rig.rule.failing());
        QVERIFY(rig.rule.admit());
        rig.random = 1;
        QCOMPARE(rig.fail(), 1s);
    }

    // While failing, one request at a time probes; the others wait for it,
    // or for the probe's deadline when its outcome never comes.
    void oneProbeAtATime() {
        Rig rig;
        rig.fail();
        QVERIFY(!rig.rule.admit());
        rig.pass(1s);
        QVERIFY(rig.rule.admit());
        QVERIFY(!rig.rule.admit());
        rig.pass(29s);
        QVERIFY(!rig.rule.admit());
        rig.pass(1s);
        QVERIFY(rig.rule.admit());
        QVERIFY(!rig.rule.admit());
        rig.rule.succeeded(rig.rule.started());
        QVERIFY(rig.rule.admit());
        QVERIFY(rig.rule.admit());
    }

    // An answer to a request sent before the failure was known does not end
    // the outage; the failures of one burst lengthen the pause once, and a
    // failure still counts after an answer that came in meanwhile (one path
    // may answer while another fails).
    void staleOutcomes() {
        Rig rig;
        const quint64 before = rig.rule.started();
        const quint64 burst = rig.rule.started();
        QCOMPARE(rig.fail(), 1s);
        rig.rule.failed(burst);
        QCOMPARE(rig.rule.failures(), 1);
        rig.rule.succeeded(before);
        QVERIFY(rig.rule.failing());

        const quint64 sentTogether = rig.rule.started();
        rig.rule.succeeded(rig.rule.started());
        QVERIFY(!rig.rule.failing());
        rig.rule.failed(sentTogether);
        QVERIFY(rig.rule.failing());
    }

    // Retry-After holds every background request until it has passed (up to
    // the cap), also after a success; the longer of it and the back-off wins.
    void retryAfterHoldsForEveryRequest() {
        Rig rig;
        QCOMPARE(rig.fail(5s), 5s);
        rig.pass(4s);
        QVERIFY(!rig.rule.admit());
        rig.rule.succeeded(rig.rule.started());
        QVERIFY(!rig.rule.failing());
        QVERIFY(!rig.rule.admit());
        rig.pass(1s);
        QVERIFY(rig.rule.admit());

        QCOMPARE(rig.fail(2h), 60s); // capped
        rig.pass(60s);
        QVERIFY(rig.rule.admit());
    }

    void parseRetryAfter_data() {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<qint64>("ms"); // -1: not a Retry-After
        QTest::newRow("seconds") << QByteArray("5") << qint64(5000);
        QTest::newRow("spaces") << QByteArray(" 120 ") << qint64(120000);
        QTest::newRow("zero") << QByteArray("0") << qint64(0);
        QTest::newRow("huge") << QByteArray("99999999999999999999") << qint64(9999999999000);
        QTest::newRow("date") << QByteArray("Mon, 04 Jan 2027 10:00:30 GMT") << qint64(30000);
        QTest::newRow("past date") << QByteArray("Mon, 04 Jan 2027 09:00:00 GMT") << qint64(0);
        QTest::newRow("negative") << QByteArray("-5") << qint64(-1);
        QTest::newRow("fraction") << QByteArray("1.5") << qint64(-1);
        QTest::newRow("no zone") << QByteArray("Mon, 04 Jan 2027 10:00:30") << qint64(-1);
        QTest::newRow("garbage") << QByteArray("soon") << qint64(-1);
        QTest::newRow("empty") << QByteArray() << qint64(-1);
    }
    void parseRetryAfter() {
        QFETCH(QByteArray, value);
        QFETCH(qint64, ms);
        const QDateTime now(QDate(2027, 1, 4), QTime(10, 0), Qt::UTC);
        const std::optional<Millis> wait = RetryRule::parseRetryAfter(value, now);
        QCOMPARE(wait ? wait->count() : -1, ms);
    }
};

QTEST_GUILESS_MAIN(RetryRuleTest)
#include "RetryRuleTest.moc"
