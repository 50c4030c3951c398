// The signed-in session shared by the processes of one user (the main window
// and its chat windows): sign-in, sign-out and token renewal take turns
// through the session lock, and a renewal that outlasts a sign-out or a new
// sign-in never brings the old session's tokens back. The other processes
// are real child processes of this test.
#include "AwaitTask.h"
#include "TestHttpsBackend.h"

#include "core/api/ApiClient.h"
#include "core/storage/SecureStorage.h"
#include "core/storage/SessionLock.h"
#include "features/auth/AuthNotifier.h"

#include <QCoroTask>
#include <QCoroTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <iostream>

using namespace dovrek;
using namespace dovrek::test;
using namespace std::chrono_literals;

namespace {

const char *kHoldFlag = "--hold-lock";
const char *kRequestFlag = "--request";

// A process that holds the session lock for `ms` (keeping it fresh) and then
// tells, by its exit code, whether the refresh token changed meanwhile.
QCoro::Task<int> holdLock(int ms) {
    SecureStorage storage;
    const Timings timings = Config::load().timings;
    const auto lock = co_await SessionLock::take(timings);
    if (!lock)
        co_return 2;
    const auto before = co_await storage.getRefreshToken();
    std::cout << "held" << std::endl;
    co_await QCoro::sleepFor(Millis(ms));
    co_return co_await storage.getRefreshToken() == before ? 0 : 3;
}

int runHolder(int ms) {
    return awaitTask(holdLock(ms));
}

// A chat window whose request is refused and renewed.
int runRequester() {
    SecureStorage storage;
    ApiClient api(&storage, Config::load());
    try {
        awaitTask(api.get(QStringLiteral("/licenses")));
        return 0;
    } catch (const std::exception &) {
        return 1;
    }
}

const QByteArray kSignInStart = R"({"sessionId":"s1","authUrl":"https://127.0.0.1/approve/s1"})";
const QByteArray kSignInComplete =
    R"({"status":"complete","user":{"id":"u2","email":"saraa@example.mn","displayName":"Сараа",)"
    R"("role":"user"},"accessToken":"acc-NEW","refreshToken":"ref-NEW"})";

// waitForFinished() answers false for a process that has already ended.
bool ended(QProcess &process) {
    return process.state() == QProcess::NotRunning || process.waitForFinished(15'000);
}

} // namespace

class SessionTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<TestHttpsBackend> m_server;
    SecureStorage m_storage;

    // The backend: the licences answer the renewed token only; a renewal
    // with "ref-1" is answered after `delayMs`, with new tokens or refused.
    void script(int delayMs, bool refuse) {
        m_server->reset();
        m_server->on("GET", "/licenses", [](const ReceivedRequest &r) {
            return r.header("authorization") == "Bearer acc-2" ? ScriptedResponse::json(200, "[]")
                                                               : ScriptedResponse::json(401, "{}");
        });
        m_server->on("POST", "/auth/refresh", [delayMs, refuse](const ReceivedRequest &r) {
            ScriptedResponse s =
                r.body.contains("ref-1") && !refuse
                    ? ScriptedResponse::json(200,
                                             R"({"accessToken":"acc-2","refreshToken":"ref-2"})")
                    : ScriptedResponse::json(401, R"({"message":"refresh token refused"})");
            s.delayMs = delayMs;
            return s;
        });
        m_server->on("POST", "/auth/google/start", ScriptedResponse::json(200, kSignInStart));
        m_server->on("GET", "/auth/google/status/s1", ScriptedResponse::json(200, kSignInComplete));
    }

    std::unique_ptr<QProcess> child(const QStringList &args, const QString &timings) {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        const Config c = m_server->clientConfig();
        env.insert("DOVREK_API_URL", c.apiUrl.toString());
        env.insert("DOVREK_CA_FILE", c.caFile);
        env.insert("DOVREK_TIMINGS", timings);
        p->setProcessEnvironment(env);
        p->setProcessChannelMode(QProcess::SeparateChannels);
        p->setReadChannel(QProcess::StandardOutput);
        p->start(QCoreApplication::applicationFilePath(), args);
        return p;
    }

    Config config(Millis lockWait) const {
        Config c = m_server->clientConfig();
        c.timings.refreshTimeout = 300ms;
        c.timings.sessionLockWait = lockWait;
        c.timings.sessionLockStale = 400ms;
        c.timings.signInPoll = 20ms;
        return c;
    }

    void signedIn() {
        awaitTask(m_storage.clearAll());
        awaitTask(m_storage.saveNewSession("acc-1", "ref-1"));
        awaitTask(m_storage.saveUser("u1", "bold@example.mn", "Болд", "user"));
    }

private slots:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        m_server = std::make_unique<TestHttpsBackend>(m_dir.filePath("ca"));
        QVERIFY2(m_server->isValid(), qPrintable(m_server->error()));
    }

    // Another process holds the lock far longer than a renewal takes (and
    // far longer than a lock may go untouched): the refused request waits
    // for it instead of spending the refresh token beside it, and then
    // renews once.
    void renewalWaitsForALiveHolder() {
        signedIn();
        script(0, false);
        auto holder = child({QString::fromLatin1(kHoldFlag), "2500"},
                            "sessionLockStale=400,sessionLockWait=5000");
        QVERIFY(holder->waitForStarted());
        QVERIFY(holder->waitForReadyRead(10'000));
        QCOMPARE(holder->readLine().trimmed(), QByteArray("held"));

        ApiClient api(&m_storage, config(8s));
        int authFailures = 0;
        api.setOnAuthFailure([&] { ++authFailures; });
        QCOMPARE(awaitTask(api.get("/licenses")).status, 200);
        QVERIFY(ended(*holder));
        QCOMPARE(holder->exitCode(), 0); // nobody renewed while it held the lock
        QCOMPARE(m_server->requests("POST", "/auth/refresh").size(), 1);
        QCOMPARE(authFailures, 0);
        QCOMPARE(awaitTask(m_storage.getRefreshToken()), std::optional<QString>("ref-2"));
    }

    // A chat window's renewal is on its way when the main window signs out
    // or another user signs in. Waiting for the lock lets the renewal end
    // first; should the renewal outlast the wait, the session generation
    // keeps its tokens out. A refused renewal empties the store only while
    // it still holds the refused token.
    void sessionChangesDuringARenewal_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("lockWaitMs");
        QTest::addColumn<bool>("refused");
        QTest::newRow("sign-out waits") << "signOut" << 8000 << false;
        QTest::newRow("sign-out outlasted") << "signOut" << 200 << false;
        QTest::newRow("sign-in waits") << "signIn" << 8000 << false;
        QTest::newRow("sign-in outlasted") << "signIn" << 200 << false;
        QTest::newRow("sign-in, old token refused") << "signIn" << 200 << true;
    }
    void sessionChangesDuringARenewal() {
        QFETCH(QString, action);
        QFETCH(int, lockWaitMs);
        QFETCH(bool, refused);
        signedIn();
        script(1500, refused);
        auto window = child({QString::fromLatin1(kRequestFlag)},
                            "refreshTimeout=5000,sessionLockWait=8000,sessionLockStale=400");
        QVERIFY(window->waitForStarted());
        QTRY_COMPARE_WITH_TIMEOUT(m_server->requests("POST", "/auth/refresh").size(), 1, 15'000);

        Config::setInstance(config(Millis(lockWaitMs)));
        ApiClient api(&m_storage, Config::instance());
        AuthNotifier auth(&api, &m_storage, [](const QUrl &) { return true; });
        if (action == QLatin1String("signOut"))
            awaitTask(auth.signOut());
        else
            awaitTask(auth.signInWithGoogle());
        QVERIFY2(ended(*window), window->readAllStandardError().constData());

        if (action == QLatin1String("signOut")) {
            QVERIFY(!awaitTask(m_storage.getAccessToken()));
            QVERIFY(!awaitTask(m_storage.getRefreshToken()));
        } else {
            QVERIFY(auth.signedIn());
            QCOMPARE(awaitTask(m_storage.getAccessToken()), std::optional<QString>("acc-NEW"));
            QCOMPARE(awaitTask(m_storage.getRefreshToken()), std::optional<QString>("ref-NEW"));
            QCOMPARE(awaitTask(m_storage.getUser()).id, std::optional<QString>("u2"));
        }
    }
};

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 3 && args.at(1) == QLatin1String(kHoldFlag))
        return runHolder(args.at(2).toInt());
    if (args.size() == 2 && args.at(1) == QLatin1String(kRequestFlag))
        return runRequester();
    SessionTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "SessionTest.moc"
