// The back-off of background requests against a backend that answers 503
// with a Retry-After and then 500s: the friends manager's polls, ticking
// every 40 ms, hold off while the Retry-After lasts, then probe one at a
// time at the back-off's pace; the first success brings the usual pace back.
#include "AwaitTask.h"
#include "TestHttpsBackend.h"

#include "core/storage/SecureStorage.h"
#include "features/online_chat/FriendsManager.h"
#include "shared/providers/CoreProviders.h"
#include "shared/providers/StoreConnection.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>

using namespace dovrek;
using namespace dovrek::test;
using namespace std::chrono_literals;

class BackOffTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<TestHttpsBackend> m_server;

    int polls() const {
        return int(m_server->requests("GET", "/friends").size() +
                   m_server->requests("GET", "/friends/requests").size());
    }

private slots:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        m_server = std::make_unique<TestHttpsBackend>(m_dir.filePath("ca"));
        QVERIFY2(m_server->isValid(), qPrintable(m_server->error()));
        Config config = m_server->clientConfig();
        config.timings.friendsScreenRefresh = 40ms;
        config.timings.offlineRetryFirst = 300ms;
        config.timings.offlineRetryMax = 1200ms;
        Config::setInstance(config);
        awaitTask(secureStorageProvider()->saveTokens("acc", "ref"));
        awaitTask(secureStorageProvider()->saveUser("me", "me@dovrek.test", "me", "user"));
    }

    void retryAfterThenBackOffThenReset() {
        // 0: 503 with Retry-After: 2; 1: 500; 2: answers.
        auto phase = std::make_shared<std::atomic<int>>(0);
        const auto answer = [phase](const ReceivedRequest &) {
            if (*phase == 0) {
                ScriptedResponse busy = ScriptedResponse::json(503, R"({"message":"busy"})");
                busy.headers = {{"Retry-After", "2"}};
                return busy;
            }
            return *phase == 1 ? ScriptedResponse::json(500, "{}")
                               : ScriptedResponse::json(200, "[]");
        };
        m_server->on("GET", "/friends", answer);
        m_server->on("GET", "/friends/requests", answer);
        StoreConnection *connection = storeConnectionProvider();

        QElapsedTimer clock;
        clock.start();
        FriendsManager manager;
        manager.componentComplete();
        QTRY_COMPARE(polls(), 2); // the first load: both lists
        QTRY_VERIFY(connection->offline());
        *phase = 1;

        // Nothing while the Retry-After holds, whatever the ticks.
        QTest::qWait(int(1700 - clock.elapsed()));
        QCOMPARE(polls(), 2);

        // Then one probe at a time, at least 300 ms apart: at most 14 in
        // the 4 s after the hold (the ticks alone would send 200).
        QTest::qWait(int(6000 - clock.elapsed()));
        const int failing = polls() - 2;
        QVERIFY2(failing >= 1 && failing <= 14, qPrintable(QString::number(failing)));
        QVERIFY(connection->offline());

        // The first success ends the back-off and the offline state; the
        // ticks go at their pace again.
        *phase = 2;
        QTRY_VERIFY_WITH_TIMEOUT(!connection->offline(), 3000);
        const int before = polls();
        QTRY_VERIFY_WITH_TIMEOUT(polls() - before >= 10, 3000);
    }
};

QTEST_MAIN(BackOffTest)
#include "BackOffTest.moc"
