// Every poll of the client against a backend that accepts connections and
// never answers: a tick that finds its poll's last request still on its way
// skips, so each poll holds one request and nothing piles up for the moment
// the backend returns.
#include "AwaitTask.h"
#include "TestHttpsBackend.h"

#include "app/Bootstrap.h"
#include "app/contacts/ChatPanelState.h"
#include "core/storage/SecureStorage.h"
#include "features/online_chat/ChatSession.h"
#include "features/online_chat/FriendsManager.h"
#include "shared/providers/CoreProviders.h"

#include <QTemporaryDir>
#include <QTest>

using namespace dovrek;
using namespace dovrek::test;
using namespace std::chrono_literals;

namespace {

// Longer than the test: the backend is silent until it stops.
const ScriptedResponse kStall = [] {
    ScriptedResponse r;
    r.delayMs = 600'000;
    return r;
}();

} // namespace

class StalledBackendTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<TestHttpsBackend> m_server;

    int count(const QByteArray &path, bool withSince = false) const {
        int n = 0;
        for (const ReceivedRequest &r : m_server->requests("GET", path))
            n += !withSince || r.query.hasQueryItem(QStringLiteral("since"));
        return n;
    }

private slots:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        m_server = std::make_unique<TestHttpsBackend>(m_dir.filePath("ca"));
        QVERIFY2(m_server->isValid(), qPrintable(m_server->error()));
        Config config = m_server->clientConfig();
        // Many ticks in a second; no request gives up meanwhile.
        config.timings.friendsPanelRefresh = 40ms;
        config.timings.friendsScreenRefresh = 40ms;
        config.timings.chatWindowPoll = 40ms;
        config.timings.selfUpdateInterval = 40ms;
        config.timings.startupCheckDelay = 10ms;
        config.timings.httpReceiveTimeout = 60s;
        Config::setInstance(config);
        awaitTask(secureStorageProvider()->saveTokens("acc", "ref"));
        awaitTask(secureStorageProvider()->saveUser("me", "me@dovrek.test", "me", "user"));
    }

    void cleanupTestCase() {
        m_server->stop(); // the stalled answers end before the client goes
    }

    void onePendingRequestPerPoll() {
        m_server->on("GET", "/friends", kStall);
        m_server->on("GET", "/friends/requests", kStall);
        m_server->on("GET", "/client/version", kStall);
        // The conversation loads, then its polls stall.
        m_server->on("GET", "/messages/f1", [](const ReceivedRequest &r) {
            return r.query.hasQueryItem(QStringLiteral("since"))
                       ? kStall
                       : ScriptedResponse::json(200, R"([{"id":"m1","senderId":"f1","text":"hi",)"
                                                     R"("createdAt":"2024-05-01T06:03:22.512Z"}])");
        });

        ChatSession chat;
        chat.setProperty("receiverId", QStringLiteral("f1"));
        chat.setMyIdSource([] { return QStringLiteral("me"); });
        chat.setAuthWaitStep(10ms);
        chat.componentComplete();
        QTRY_COMPARE(count("/messages/f1", true), 1);
        ChatPanelState panel;
        FriendsManager manager;
        manager.componentComplete();
        Bootstrap bootstrap(nullptr);
        bootstrap.initState();
        QTRY_COMPARE(count("/client/version"), 1);
        QTest::qWait(1000);             // 25 ticks of every poll
        QCOMPARE(count("/friends"), 2); // the contact panel's and the friends manager's
        QCOMPARE(count("/friends/requests"), 1);
        QCOMPARE(count("/messages/f1", true), 1);
        QCOMPARE(count("/client/version"), 1);
        bootstrap.dispose();
    }
};

QTEST_MAIN(StalledBackendTest)
#include "StalledBackendTest.moc"
