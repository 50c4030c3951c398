// Sign-in through the backend against a local HTTPS server, with shortened
// polling; restoring, signing out, the nickname and the auth-failure handler.
#include "AwaitTask.h"
#include "TestHttpsBackend.h"

#include "core/api/ApiClient.h"
#include "core/storage/AnswerCache.h"
#include "core/storage/SecureStorage.h"
#include "features/auth/ApiClientProvider.h"
#include "features/auth/AuthNotifier.h"
#include "shared/providers/CoreProviders.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>

using namespace dovrek;
using namespace dovrek::test;
using namespace std::chrono_literals;

// QFETCH reads table cells by their meta type, so the list of answers needs one. The macro has to
// stand at global scope, outside the namespaces.
Q_DECLARE_METATYPE(QList<dovrek::test::ScriptedResponse>)

namespace {
// The session id s1 comes back in the path that scriptStatus() answers and in the paths whose
// requests are counted, so it can only be changed in all of them together.
const QByteArray kStart = R"({"sessionId":"s1","authUrl":"https://127.0.0.1/approve/s1"})";
// The role is null so that signInCompletes() can see the default filled in, and the name has two
// words so that the fallback to the first one shows.
const QByteArray kComplete =
    R"({"status":"complete","user":{"id":"u1","email":"bold@example.mn","displayName":"Болд Бат",)"
    R"("role":null,"avatarUrl":null},"accessToken":"test-access","refreshToken":"test-refresh"})";

ScriptedResponse json(int status, const QByteArray &body) {
    return ScriptedResponse::json(status, body);
}
} // namespace

// One server and one store serve the whole run, while each test makes its own client and notifier.
// What a test expects to be restored must be in the store before its notifier is made.
class AuthTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Made in initTestCase(), since it needs the checked directory. It is declared after m_dir and
    // is therefore destroyed before the directory is removed.
    std::unique_ptr<TestHttpsBackend> m_server;
    SecureStorage m_storage;
    // Filled by the opener that notifier() passes in, whether or not that opener reports success.
    QList<QUrl> m_opened;

    // Reads the configuration at the time of the call. The notifier is given the bare pointer, so
    // callers declare the client first and it is destroyed last.
    std::unique_ptr<ApiClient> client() {
        return std::make_unique<ApiClient>(&m_storage, m_server->clientConfig(Config::instance()));
    }

    // Returns only after the saved user has been loaded, so state() already reflects the store.
    // browserOpens is what the opener reports back; false plays a browser that did not start.
    std::unique_ptr<AuthNotifier> notifier(ApiClient *api, bool browserOpens = true) {
        auto n =
            std::make_unique<AuthNotifier>(api, &m_storage, [this, browserOpens](const QUrl &u) {
                m_opened << u;
                return browserOpens;
            });
        awaitTask(n->loadSavedUser());
        return n;
    }

    // Status answers in turn; the last one repeats.
    void scriptStatus(const QList<ScriptedResponse> &answers) {
        // The count is shared so that every copy of the handler advances the same one after this
        // function has returned, and atomic so that it holds on whichever thread the handler runs.
        auto count = std::make_shared<std::atomic<int>>(0);
        m_server->on("GET", "/auth/google/status/s1", [answers, count](const ReceivedRequest &) {
            const int i = (*count)++;
            // With three answers, requests 0, 1 and 2 get their own, and request 3 is held at
            // index 2 and gets the last again. The list needs at least one entry.
            return answers.at(std::min<int>(i, answers.size() - 1));
        });
    }

private slots:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        m_server = std::make_unique<TestHttpsBackend>(m_dir.filePath("ca"));
        QVERIFY2(m_server->isValid(), qPrintable(m_server->error()));
        // The process-wide configuration is copied, changed and put back, so settings other than
        // these two keep their values. 400 ms at 40 ms a pause leaves room for about ten polls.
        Config c = Config::instance();
        c.timings.signInPoll = 40ms;
        c.timings.signInDeadline = 400ms;
        Config::setInstance(c);
    }

    // Qt Test runs this before every test function and every data row. The exact request counts
    // below depend on a record that starts empty.
    void init() {
        awaitTask(m_storage.clearAll());
        m_server->reset();
        m_opened.clear();
    }

    void signInCompletes() {
        m_server->on("POST", "/auth/google/start", json(200, kStart));
        // A pending answer and a server error each cost one attempt.
        scriptStatus({json(200, R"({"status":"pending"})"), json(500, R"({"message":"busy"})"),
                      json(200, kComplete)});
        awaitTask(m_storage.saveNickname("  "));
        auto api = client();
        auto auth = notifier(api.get());
        // Made after notifier() has finished loading, so it records only changes caused by the
        // sign-in.
        QSignalSpy changes(auth.get(), &AuthNotifier::stateChanged);

        awaitTask(auth->signInWithGoogle());

        // Comparing the whole list also proves that the address was opened once and not again
        // while polling.
        QCOMPARE(m_opened, QList<QUrl>{QUrl("https://127.0.0.1/approve/s1")});
        QVERIFY(!changes.isEmpty());
        const AuthState &s = auth->state();
        QVERIFY(s.user && !s.isLoading && !s.error);
        // The reply carried a null role; the user gets "user", and the same value is what lands in
        // the store.
        QCOMPARE(s.user->role, QStringLiteral("user"));
        QVERIFY(!s.user->isDeveloper() && !s.user->isAdmin());
        // A nickname of blanks falls back to the first word of the name.
        QCOMPARE(s.user->effectiveName(), QStringLiteral("Болд"));
        // One request for each scripted answer: the error did not end the polling, and the
        // completed reply did.
        QCOMPARE(m_server->requests("GET", "/auth/google/status/s1").size(), 3);
        QCOMPARE(awaitTask(m_storage.getAccessToken()), std::optional<QString>("test-access"));
        QCOMPARE(awaitTask(m_storage.getRefreshToken()), std::optional<QString>("test-refresh"));
        const StoredUser saved = awaitTask(m_storage.getUser());
        QCOMPARE(saved.id, std::optional<QString>("u1"));
        QCOMPARE(saved.role, std::optional<QString>("user"));
    }

    // The step in the expected text tells where the sign-in ended: 1 is the start request, 2
    // opening the browser, 3 polling. Only a prefix is compared, because some texts go on with
    // details that vary.
    void signInFails_data() {
        QTest::addColumn<ScriptedResponse>("start");
        QTest::addColumn<QList<ScriptedResponse>>("status");
        QTest::addColumn<bool>("browserOpens");
        QTest::addColumn<QString>("error"); // prefix of the text

        const ScriptedResponse ok = json(200, kStart);
        // Rows that should end before polling carry this too: if polling did begin, it would run
        // to a Step3 text and miss the expected prefix.
        const auto pending = json(200, R"({"status":"pending"})");
        QTest::newRow("start refused")
            << json(500, R"({"message":"down"})") << QList{pending} << true
            << "Exception: [DEBUG] Step1: HttpError | inner: HttpError | HTTP 500";
        QTest::newRow("start reply without url")
            << json(200, R"({"sessionId":"s1"})") << QList{pending} << true
            << "Exception: [DEBUG] Step1 catch: ValidationError | ";
        QTest::newRow("browser not opened")
            << ok << QList{pending} << false << "Exception: [DEBUG] Step2 fail: returned false";
        // The poll that brings the final answer is counted, hence polls=1 here and polls=2 in the
        // next row, where a pending answer comes first. A reply without an error field prints
        // null.
        QTest::newRow("failed") << ok << QList{json(200, R"({"status":"failed","error":"denied"})")}
                                << true
                                << "Exception: [DEBUG] Step3 status=failed polls=1 error=denied";
        QTest::newRow("expired") << ok << QList{pending, json(200, R"({"status":"expired"})")}
                                 << true
                                 << "Exception: [DEBUG] Step3 status=expired polls=2 error=null";
        // 404 ends the polling with the timeout text, not a 404 message.
        QTest::newRow("unknown session") << ok << QList{json(404, R"({"message":"gone"})")} << true
                                         << "Exception: [DEBUG] Step3 timeout after 1 polls";
        // The text is cut before the number, which depends on timing; pollingRunsToTheDeadline()
        // checks it.
        QTest::newRow("deadline") << ok << QList{pending} << true
                                  << "Exception: [DEBUG] Step3 timeout after ";
        // Malformed replies are reported in plain words, without the step prefix of the other
        // rows.
        QTest::newRow("status not text")
            << ok << QList{json(200, R"({"status":1})")} << true << "The sign-in status reply";
        QTest::newRow("user not an object")
            << ok
            << QList{json(
                   200,
                   R"({"status":"complete","user":"u1","accessToken":"a","refreshToken":"r"})")}
            << true << "The sign-in reply has no \"user\" object";
        QTest::newRow("token not text")
            << ok
            << QList{json(200,
                          R"({"status":"complete","user":{"id":"u","email":"e","displayName":"d"},)"
                          R"("accessToken":1,"refreshToken":"r"})")}
            << true << "The sign-in reply needs";
    }
    void signInFails() {
        QFETCH(ScriptedResponse, start);
        QFETCH(QList<ScriptedResponse>, status);
        QFETCH(bool, browserOpens);
        QFETCH(QString, error);
        m_server->on("POST", "/auth/google/start", start);
        scriptStatus(status);
        auto api = client();
        auto auth = notifier(api.get(), browserOpens);

        awaitTask(auth->signInWithGoogle());

        const AuthState &s = auth->state();
        QVERIFY(!s.user);
        QVERIFY(!s.isLoading);
        QVERIFY(s.error);
        // On a mismatch the real text is printed, as the row name alone would not tell which step
        // was reached.
        QVERIFY2(s.error->startsWith(error), qPrintable(*s.error));
        // Nothing is saved before a completed reply has been read.
        QCOMPARE(awaitTask(m_storage.getAccessToken()), std::nullopt);
        QCOMPARE(awaitTask(m_storage.getUser()).id, std::nullopt);
    }

    // The browser is handed only an https address: anything else could open
    // a local file, a network share or a plain-text page.
    void onlyHttpsSignInAddressIsOpened_data() {
        QTest::addColumn<QString>("authUrl");
        QTest::newRow("http") << "http://127.0.0.1/approve/s1";
        QTest::newRow("file on a share") << "file://host/share/approve.html";
        QTest::newRow("windows share") << "\\\\host\\share\\approve.html";
        // Three slashes leave the host empty, so a check of the scheme alone would let this
        // address through.
        QTest::newRow("https without host") << "https:///approve/s1";
        QTest::newRow("script") << "javascript:alert(1)";
    }
    void onlyHttpsSignInAddressIsOpened() {
        QFETCH(QString, authUrl);
        // The body is built with QJsonDocument and not as a raw string, so the backslashes of the
        // share address are escaped properly for JSON.
        m_server->on(
            "POST", "/auth/google/start",
            json(200,
                 QJsonDocument(QJsonObject{{"sessionId", "s1"}, {"authUrl", authUrl}}).toJson()));
        // A completed answer stands ready, so a sign-in that went on despite the address would
        // succeed and be caught by the check for no user.
        scriptStatus({json(200, kComplete)});
        auto api = client();
        auto auth = notifier(api.get());

        awaitTask(auth->signInWithGoogle());

        QVERIFY(m_opened.isEmpty());
        const AuthState &s = auth->state();
        QVERIFY(!s.user && !s.isLoading);
        QCOMPARE(s.error, std::optional<QString>(
                              "Exception: [DEBUG] Step2 fail: the sign-in address is not https"));
        QVERIFY(m_server->requests("GET", "/auth/google/status/s1").isEmpty());
    }

    void pollingRunsToTheDeadline() {
        m_server->on("POST", "/auth/google/start", json(200, kStart));
        scriptStatus({json(200, R"({"status":"pending"})")});
        auto api = client();
        auto auth = notifier(api.get());
        awaitTask(auth->signInWithGoogle());
        // 400 ms at one poll per 40 ms: about ten attempts, the last one
        // starting at most one pause after the deadline.
        const qsizetype polls = m_server->requests("GET", "/auth/google/status/s1").size();
        // The bounds are loose on purpose: each round trip adds to the 40 ms pause and lowers the
        // count, and timers are not exact.
        QVERIFY2(polls >= 5 && polls <= 12, qPrintable(QString::number(polls)));
        // Ties the notifier's own count to the requests the server saw: ten requests must read
        // "timeout after 10 polls".
        QCOMPARE(*auth->state().error,
                 QStringLiteral("Exception: [DEBUG] Step3 timeout after %1 polls").arg(polls));
    }

    void restoreSignOutAndNickname() {
        awaitTask(m_storage.saveUser("u2", "sara@example.mn", "Сараа Дорж", "admin"));
        awaitTask(m_storage.saveTokens("a", "r"));
        // The blanks around the nickname are trimmed before it is shown, as the check of
        // effectiveName() proves.
        awaitTask(m_storage.saveNickname(" Сара "));
        auto api = client();
        auto auth = notifier(api.get());
        QVERIFY(auth->state().user);
        QCOMPARE(auth->state().user->effectiveName(), QStringLiteral("Сара"));
        QVERIFY(auth->state().user->isAdmin());
        QVERIFY(!auth->state().user->avatarUrl);

        QSignalSpy changes(auth.get(), &AuthNotifier::stateChanged);
        awaitTask(auth->setNickname(QString()));
        QCOMPARE(changes.size(), 1);
        QCOMPARE(auth->state().user->effectiveName(), QStringLiteral("Сараа"));
        // QString treats null and empty as equal, so this checks that an entry is still stored,
        // though empty, and not that it was removed.
        QCOMPARE(awaitTask(m_storage.getNickname()), std::optional<QString>(QString()));

        // The store's answers kept for this user go with the sign-out, also
        // one still waiting to be written; another user's stay.
        AnswerCache answers;
        const QString featured = QStringLiteral("/apps/featured");
        awaitTask(answers.put(QStringLiteral("u2"), featured, QJsonArray{}));
        awaitTask(answers.put(QStringLiteral("u9"), featured, QJsonArray{}));
        // Not awaited, unlike the two before it, so its write can still be open when signOut()
        // begins.
        answerCacheProvider()->put(QStringLiteral("u2"), QStringLiteral("/apps"), QJsonArray{});

        awaitTask(auth->signOut());
        QVERIFY(!auth->state().user && !auth->state().error && !auth->state().isLoading);
        QVERIFY(!awaitTask(answers.get(QStringLiteral("u2"), featured)));
        // Looks at the whole folder, so the unawaited answer would show up here as well as the
        // awaited one.
        QVERIFY(!QDir(answers.userFolder(QStringLiteral("u2"))).exists());
        QVERIFY(awaitTask(answers.get(QStringLiteral("u9"), featured)));
        QCOMPARE(awaitTask(m_storage.getUser()).id, std::nullopt);
        QCOMPARE(awaitTask(m_storage.getAccessToken()), std::nullopt);
        // A restart after the sign-out finds nobody.
        auto again = notifier(api.get());
        QVERIFY(!again->state().user);
    }

    void incompleteSavedUserIsNotRestored() {
        awaitTask(m_storage.saveUser("u3", "x@example.mn", "X", "user"));
        awaitTask(m_storage.clearAll());
        awaitTask(m_storage.saveUser("u3", "x@example.mn", "X", "user"));
        auto api = client();
        // The counter-check: a fully saved user is restored, even after an earlier clearing. The
        // temporary notifier lives only to the end of this statement.
        QVERIFY(notifier(api.get())->state().user);
        // Without a role the saved user stays signed out.
        awaitTask(m_storage.clearAll());
        // Only tokens are in the store now, and they are not enough to bring back a user.
        awaitTask(m_storage.saveTokens("a", "r"));
        auto partial = notifier(api.get());
        QVERIFY(!partial->state().user);
    }

    void authFailureSignsOut() {
        awaitTask(m_storage.saveUser("u4", "y@example.mn", "Y", "user"));
        auto api = client();
        auto auth = notifier(api.get());
        QVERIFY(auth->state().user);
        // No refresh token: the client reports that the tokens cannot be renewed.
        QVERIFY(!awaitTask(api->tryRefresh()));
        QVERIFY(!auth->state().user);
        // The handler itself leaves the store alone.
        QCOMPARE(awaitTask(m_storage.getUser()).id, std::optional<QString>("u4"));
    }

    void clientMadeLaterIsConnectedWhenHandedOver() {
        awaitTask(m_storage.saveUser("u5", "z@example.mn", "Z", "user"));
        auto api = client();
        // Counts how often the notifier asks its source for the client. The lambda captures this
        // and api by reference, so both are declared before auth.
        int asked = 0;
        AuthNotifier auth(AuthNotifier::ClientSource([&] {
                              ++asked;
                              return api.get();
                          }),
                          &m_storage, [](const QUrl &) { return true; });
        // The restore runs without the client and says when it is over, with
        // the user already in the state.
        QVERIFY(auth.restoring());
        bool signedInWhenOver = false;
        // Connected before the event loop runs again, so the signal cannot be missed, and before
        // the spy, so the flag is set by the time wait() returns.
        connect(&auth, &AuthNotifier::restoreFinished, this,
                [&] { signedInWhenOver = auth.signedIn(); });
        QSignalSpy over(&auth, &AuthNotifier::restoreFinished);
        QVERIFY(over.wait(5000));
        QVERIFY(signedInWhenOver && !auth.restoring());
        QCOMPARE(asked, 0);

        // The owner hands the client over as it makes it: refused tokens sign
        // the user out from then on.
        auth.connectClient(api.get());
        QVERIFY(!awaitTask(api->tryRefresh()));
        QVERIFY(!auth.signedIn());
        QCOMPARE(asked, 0);
    }

    // The process-wide cells: whichever of the client and the sign-in state
    // is made first, refused tokens sign the user out.
    void processCellsConnectEitherWay_data() {
        QTest::addColumn<bool>("clientFirst");
        QTest::newRow("client first (a screen's first request)") << true;
        QTest::newRow("sign-in state first (the start)") << false;
    }
    void processCellsConnectEitherWay() {
        QFETCH(bool, clientFirst);
        awaitTask(m_storage.saveUser("u6", "w@example.mn", "W", "user"));
        const Config before = Config::instance();
        // The providers take no arguments, so the test server has to be in the process-wide
        // configuration before either cell is made.
        Config::setInstance(m_server->clientConfig(before));
        ApiClient *api = nullptr;
        AuthNotifier *auth = nullptr;
        if (clientFirst) {
            api = apiClientProvider();
            auth = authProvider();
        } else {
            auth = authProvider();
            api = apiClientProvider();
        }
        QSignalSpy restored(auth, &AuthNotifier::restoreFinished);
        // If the restore were already over, no further signal would come and the wait would run
        // out, so restoring() is asked first.
        if (auth->restoring())
            QVERIFY(restored.wait(5000));
        QVERIFY(auth->signedIn());

        QVERIFY(!awaitTask(api->tryRefresh()));
        QVERIFY(!auth->signedIn());

        // The next row starts with new cells.
        delete api;
        delete auth;
        // Puts back the configuration from before the row, which still has the shortened timings
        // of initTestCase().
        Config::setInstance(before);
    }
};

// The opener is a lambda in these tests, so an application object without a GUI is enough; it
// supplies the event loop that the waits need.
QTEST_GUILESS_MAIN(AuthTest)
#include "AuthTest.moc"
