/*
 * Drives ApiClient over real TLS against a scripted local backend and checks both ends: what the
 * caller gets (an answer, a kind of error, a file on disk) and what the backend recorded as
 * received. The tests share one server, one token store and a counter of auth failures, which
 * init() resets before each test function and data row. A test then scripts its routes, saves the
 * tokens it needs and makes a client from config(), often with one setting changed. A message
 * handler collects the HTTP log on the side, to be searched for leaked tokens.
 */
#include "AwaitTask.h"
#include "TestCa.h"
#include "TestHttpsBackend.h"
#include "TestHttpsServer.h"

#include "core/api/ApiClient.h"
#include "core/api/CancelToken.h"
#include "core/storage/SecureStorage.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <sys/resource.h>

// Needed for addColumn() and QFETCH with these types in the data tables below. The macro
// specialises a Qt template, so it stands outside the namespaces and ahead of the first use.
Q_DECLARE_METATYPE(dovrek::test::ScriptedResponse)
Q_DECLARE_METATYPE(dovrek::Error::Kind)

using namespace dovrek;
using namespace dovrek::test;
using namespace std::chrono_literals;

namespace {

// Every token in these tests contains this marker, so the log check can look
// for it wherever a token might leak.
constexpr auto kMarker = "SECRET";

// A Qt message handler is a plain function without a user pointer, so the list it fills has to be
// a global and not a member of the test.
QStringList g_httpLog;
// The handler that was active before ours, normally Qt Test's own. captureHttpLog() passes
// messages on to it, and cleanupTestCase() puts it back.
QtMessageHandler g_previousHandler = nullptr;

// The category may be null, hence the check before it is compared. Messages of other categories
// are not collected, but they are passed on like the rest, so Qt Test still reports them.
void captureHttpLog(QtMsgType type, const QMessageLogContext &context, const QString &message) {
    if (context.category && QByteArray(context.category) == "dovrek.http")
        g_httpLog << message;
    g_previousHandler(type, context, message);
}

// Bytes that are not a JSON object give an empty object, so a broken body shows up as a failed
// comparison in the test.
QJsonObject jsonOf(const QByteArray &bytes) {
    return QJsonDocument::fromJson(bytes).object();
}

// Runs the task to its end and returns the HttpError with its own type, so that a test can read
// status() and body(). An empty result means that the task succeeded or that it failed in another
// way.
template <typename T> std::optional<HttpError> httpFailureOf(QCoro::Task<T> &&task) {
    try {
        awaitTask(std::move(task));
    } catch (const HttpError &e) {
        return e;
    } catch (const Error &e) {
        // Printed because the caller sees just an empty optional and could not tell a wrong kind
        // of error from a success.
        qWarning("expected an HTTP error, got %s: %s", qPrintable(e.kindName()), e.what());
    }
    return std::nullopt;
}

// On Linux ru_maxrss is in KiB and is a high-water mark that never falls. The difference of two
// calls is therefore how far the peak was pushed up in between, not how much memory is in use.
long peakRssKib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Large contents are compared by digest, so a failed QCOMPARE has 32 bytes to show instead of
// megabytes.
QByteArray sha256(const QByteArray &bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

} // namespace

class TestApiClient : public QObject {
    Q_OBJECT

private:
    // Holds the CAs and the downloaded files. Declared first and so destroyed last, after the
    // server and the CA objects that were given paths in it.
    QTemporaryDir m_dir;
    // The client's settings never name this CA, so a server that shows its certificate must be
    // refused.
    std::unique_ptr<TestCa> m_otherCa;
    std::unique_ptr<TestHttpsBackend> m_server;
    // Shared by the clients the tests make. They get a pointer to it, so it has to outlive them.
    SecureStorage m_storage;
    // Counted by the callback that client() installs; init() sets it to 0, so the tests can
    // compare exact numbers.
    int m_authFailures = 0;

    // Returns a fresh copy each time, so a test may change a field without touching the others.
    // The 5 s leave room on a slow machine; the timeout tests shorten the one they are about.
    Config config() const {
        Config c = m_server->clientConfig();
        c.timings.httpConnectTimeout = 5s;
        c.timings.httpReceiveTimeout = 5s;
        c.timings.refreshTimeout = 5s;
        return c;
    }

    // The callback captures this, so a client must not outlive the test object.
    std::unique_ptr<ApiClient> client(const Config &c) {
        auto api = std::make_unique<ApiClient>(&m_storage, c);
        api->setOnAuthFailure([this] { ++m_authFailures; });
        return api;
    }
    std::unique_ptr<ApiClient> client() { return client(config()); }

    // Fills more than the tokens, so that a test can tell a store that was emptied whole from one
    // that lost its tokens alone.
    void saveEverything(const QString &access, const QString &refresh) {
        awaitTask(m_storage.saveTokens(access, refresh));
        awaitTask(m_storage.saveUser("u1", "u1@example.mn", "Болд", "user"));
        awaitTask(m_storage.saveNickname("Боло"));
        awaitTask(m_storage.saveThemeMode("dark"));
    }

    // /licenses refuses every bearer but `accepted` with 401.
    void guardLicenses(const QByteArray &accepted) {
        // Captures the token by value: the handler runs when a request arrives, long after the
        // caller's argument may be gone.
        m_server->on("GET", "/licenses", [accepted](const ReceivedRequest &r) {
            if (r.header("authorization") == "Bearer " + accepted)
                return ScriptedResponse::json(200, R"([{"appId":"a1"}])");
            return ScriptedResponse::json(401, R"({"message":"Token expired"})");
        });
    }

    QString path(const QString &name) const { return m_dir.filePath(name); }

private slots:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        m_server = std::make_unique<TestHttpsBackend>(m_dir.filePath("ca"));
        QVERIFY2(m_server->isValid(), qPrintable(m_server->error()));
        // Gets a directory of its own, apart from the backend's "ca", so that the two sets of
        // files do not mix.
        m_otherCa = std::make_unique<TestCa>(m_dir.filePath("other-ca"), "Untrusted CA");
        QVERIFY2(m_otherCa->isValid(), qPrintable(m_otherCa->error()));
        g_previousHandler = qInstallMessageHandler(captureHttpLog);
    }

    // After this a test starts signed out, with no nickname or theme, no routes and an empty list
    // of requests; it has to set up whatever it relies on.
    void init() {
        awaitTask(m_storage.clearAll());
        m_server->reset();
        m_authFailures = 0;
    }

    // The old handler goes back first, so that the list no longer grows while it is read. An empty
    // list counts as a failure: with a renamed log category, the search for the marker would pass
    // without having looked at anything.
    void cleanupTestCase() {
        qInstallMessageHandler(g_previousHandler);
        QVERIFY(!g_httpLog.isEmpty());
        for (const QString &entry : std::as_const(g_httpLog))
            QVERIFY2(!entry.contains(QLatin1String(kMarker)), qPrintable(entry));
    }

    // One client serves both requests, before and after the tokens are saved, so the header must
    // be decided for each request and not when the client is made.
    void requestCarriesBearerOnlyWhenStored() {
        m_server->on("GET", "/friends", ScriptedResponse::json(200, R"([{"id":"f1"}])"));
        auto api = client();

        const ApiResponse anonymous = awaitTask(api->get("/friends"));
        QCOMPARE(anonymous.status, 200);
        QCOMPARE(anonymous.body.toArray().first()["id"].toString(), QStringLiteral("f1"));
        // contains() tells a header that is absent from one that was sent empty, which comparing
        // the value would not.
        QCOMPARE(m_server->requests().last().headers.contains("authorization"), false);

        awaitTask(m_storage.saveTokens("acc-SECRET-1", "ref-SECRET-1"));
        awaitTask(api->get("/friends"));
        QCOMPARE(m_server->requests().last().header("authorization"),
                 QByteArray("Bearer acc-SECRET-1"));
    }

    void outsideTextCannotChangeTheRequest() {
        m_server->on("GET", "/apps", ScriptedResponse::json(200, R"({"items":[]})"));
        auto api = client();
        // Each special character here could change the request if sent as it is: '&' starts
        // another parameter, '=' splits name from value, '#' ends the query, '%' begins an escape
        // and '+' may be read as a space.
        const QString search = QStringLiteral("c++ & go=1 #1 100% ж");
        awaitTask(api->get("/apps", QUrlQuery{{"search", search}, {"page", "2"}}));
        ReceivedRequest r = m_server->requests().last();
        QCOMPARE(r.path, QByteArray("/apps"));
        QCOMPARE(r.query.queryItemValue("search", QUrl::FullyDecoded), search);
        QCOMPARE(r.query.queryItemValue("page"), QStringLiteral("2"));
        // Two parameters, not three: the "& go=1" inside the search text did not become one of its
        // own.
        QCOMPARE(r.query.queryItems().size(), 2);

        // A slug with '/', '?' and '#' stays one path segment.
        failureOf(api->get("/apps/" + ApiClient::pathSegment("x/../y?z=1#f")));
        // No route matches this path, and the error that follows is dropped on purpose; what
        // counts is the target the backend recorded.
        r = m_server->requests().last();
        // The slashes became %2F, '?' %3F, '=' %3D and '#' %23. The dots stay as they are, but
        // between escaped slashes ".." is no segment of its own and cannot climb out of /apps.
        QCOMPARE(r.target, QByteArray("/apps/x%2F..%2Fy%3Fz%3D1%23f"));
        QVERIFY(r.query.isEmpty());
    }

    // Goes through the shapes a body can take in either direction: a JSON object, none at all, an
    // empty 204, plain text and the error answer for an unknown route.
    void methodsAndBodies() {
        m_server->on("POST", "/messages/send", ScriptedResponse::json(201, R"({"id":"m1"})"));
        m_server->on("POST", "/friends/accept/7", ScriptedResponse::json(200, ""));
        m_server->on("DELETE", "/friends/7", ScriptedResponse::json(204, ""));
        ScriptedResponse text = ScriptedResponse::json(200, "plain words");
        text.contentType = "text/plain";
        m_server->on("GET", "/client/version", text);
        auto api = client();

        const QJsonObject message{{"receiverId", "u2"}, {"text", "Сайн уу"}};
        const ApiResponse sent = awaitTask(api->post("/messages/send", message));
        QCOMPARE(sent.status, 201);
        QCOMPARE(sent.body["id"].toString(), QStringLiteral("m1"));
        ReceivedRequest r = m_server->requests().last();
        // Compared as parsed objects, so key order and spacing do not matter, while the Cyrillic
        // text must survive the encoding.
        QCOMPARE(jsonOf(r.body), message);
        QCOMPARE(r.header("content-type"), QByteArray("application/json"));

        awaitTask(api->post("/friends/accept/7"));
        // A post without a body argument sends zero bytes, not "{}" or "null".
        QCOMPARE(m_server->requests().last().body, QByteArray());

        const ApiResponse deleted = awaitTask(api->del("/friends/7"));
        QCOMPARE(deleted.status, 204);
        // An empty answer has to become a null JSON value and not a parse error.
        QVERIFY(deleted.body.isNull());
        QCOMPARE(m_server->requests().last().method, QByteArray("DELETE"));

        // An answer that is not JSON comes back as a string value, so callers read it through the
        // same body field.
        QCOMPARE(awaitTask(api->get("/client/version")).body.toString(),
                 QStringLiteral("plain words"));

        const auto missing = httpFailureOf(api->get("/apps/nope"));
        QVERIFY(missing);
        QCOMPARE(missing->status(), 404);
        QCOMPARE(missing->message(), QStringLiteral("HTTP 404: No such route"));
    }

    // One full renewal: the GET with the old token gets 401, the refresh token is posted to
    // /auth/refresh, the new pair is stored, and the GET goes out again with the new access token.
    // The caller sees nothing but the final 200.
    void unauthorizedRenewsAndRetries() {
        saveEverything("acc-SECRET-old", "ref-SECRET-old");
        guardLicenses("acc-SECRET-new");
        m_server->on(
            "POST", "/auth/refresh",
            ScriptedResponse::json(
                200, R"({"accessToken":"acc-SECRET-new","refreshToken":"ref-SECRET-new"})"));
        auto api = client();

        const ApiResponse r = awaitTask(api->get("/licenses"));
        QCOMPARE(r.status, 200);
        QCOMPARE(r.body.toArray().size(), 1);

        const auto refreshes = m_server->requests("POST", "/auth/refresh");
        QCOMPARE(refreshes.size(), 1);
        // The renewal sends the refresh token alone in its body, and goes out without the bearer
        // that was just refused.
        QCOMPARE(jsonOf(refreshes[0].body), QJsonObject({{"refreshToken", "ref-SECRET-old"}}));
        QVERIFY(!refreshes[0].headers.contains("authorization"));
        QCOMPARE(m_server->requests("GET", "/licenses").size(), 2);
        QCOMPARE(awaitTask(m_storage.getAccessToken()), QStringLiteral("acc-SECRET-new"));
        QCOMPARE(awaitTask(m_storage.getRefreshToken()), QStringLiteral("ref-SECRET-new"));
        // A renewal that worked must not be reported as an auth failure, although the first answer
        // was a 401.
        QCOMPARE(m_authFailures, 0);
    }

    // Both statuses count as a refusal of the refresh token itself. Other bad answers are in
    // failedRenewalKeepsTokens(), where the tokens must survive.
    void refusedRenewalEmptiesStore_data() {
        QTest::addColumn<int>("status");
        QTest::newRow("401") << 401;
        QTest::newRow("403") << 403;
    }
    void refusedRenewalEmptiesStore() {
        QFETCH(int, status);
        saveEverything("acc-SECRET-old", "ref-SECRET-old");
        guardLicenses("acc-SECRET-new");
        m_server->on("POST", "/auth/refresh", ScriptedResponse::json(status, "{}"));
        auto api = client();

        const auto failure = httpFailureOf(api->get("/licenses"));
        QVERIFY(failure);
        // In the 403 row too, the caller gets the 401 of its own request and not the status of the
        // renewal.
        QCOMPARE(failure->status(), 401);
        QCOMPARE(m_authFailures, 1);
        // No new token, so no second attempt: the refused GET is the one request for /licenses.
        QCOMPARE(m_server->requests("GET", "/licenses").size(), 1);
        QCOMPARE(awaitTask(m_storage.getAccessToken()), std::nullopt);
        QCOMPARE(awaitTask(m_storage.getRefreshToken()), std::nullopt);
        // The store is emptied whole. Nickname, theme and user go along with the tokens, unlike in
        // withoutRefreshTokenReportsAuthFailure().
        QCOMPARE(awaitTask(m_storage.getNickname()), std::nullopt);
        QCOMPARE(awaitTask(m_storage.getThemeMode()), std::nullopt);
        QCOMPARE(awaitTask(m_storage.getUser()).id, std::nullopt);
    }

    // None of these answers says that the refresh token is bad, so none may sign the user out: the
    // old pair stays stored and no auth failure is reported.
    void failedRenewalKeepsTokens_data() {
        QTest::addColumn<ScriptedResponse>("answer");
        QTest::newRow("server error") << ScriptedResponse::json(500, R"({"message":"down"})");
        QTest::newRow("no refreshToken")
            << ScriptedResponse::json(200, R"({"accessToken":"acc-SECRET-new"})");
        // The access token in this row and the one above would be usable by itself. The checks on
        // the store show that it is not saved unless a refresh token comes with it as a string.
        QTest::newRow("token not a string")
            << ScriptedResponse::json(200, R"({"accessToken":"acc-SECRET-new","refreshToken":7})");
        QTest::newRow("not JSON") << ScriptedResponse::json(200, "<html>oops</html>");
        ScriptedResponse slow = ScriptedResponse::json(200, "{}");
        // Far longer than the 300 ms the test allows for a renewal, so the timeout ends the wait
        // even on a slow machine.
        slow.delayMs = 5'000;
        QTest::newRow("timeout") << slow;
    }
    void failedRenewalKeepsTokens() {
        QFETCH(ScriptedResponse, answer);
        awaitTask(m_storage.saveTokens("acc-SECRET-old", "ref-SECRET-old"));
        guardLicenses("acc-SECRET-new");
        m_server->on("POST", "/auth/refresh", answer);
        Config c = config();
        c.timings.refreshTimeout = 300ms;
        auto api = client(c);

        const auto failure = httpFailureOf(api->get("/licenses"));
        QVERIFY(failure);
        QCOMPARE(failure->status(), 401);
        // The text comes from the answer to /licenses; what went wrong during the renewal does not
        // replace it.
        QCOMPARE(failure->message(), QStringLiteral("HTTP 401: Token expired"));
        QCOMPARE(m_authFailures, 0);
        QCOMPARE(m_server->requests("GET", "/licenses").size(), 1);
        QCOMPARE(awaitTask(m_storage.getAccessToken()), QStringLiteral("acc-SECRET-old"));
        QCOMPARE(awaitTask(m_storage.getRefreshToken()), QStringLiteral("ref-SECRET-old"));
    }

    // With no refresh token stored there is nothing to renew with, so the auth failure is reported
    // at once, without a call to /auth/refresh. Nickname and theme are left alone here.
    void withoutRefreshTokenReportsAuthFailure() {
        awaitTask(m_storage.saveNickname("Боло"));
        awaitTask(m_storage.saveThemeMode("light"));
        m_server->on("GET", "/friends", ScriptedResponse::json(401, "{}"));
        auto api = client();

        const auto failure = httpFailureOf(api->get("/friends"));
        QVERIFY(failure);
        QCOMPARE(failure->status(), 401);
        QCOMPARE(m_authFailures, 1);
        QVERIFY(m_server->requests("POST", "/auth/refresh").isEmpty());
        QCOMPARE(awaitTask(m_storage.getNickname()), QStringLiteral("Боло"));
        QCOMPARE(awaitTask(m_storage.getThemeMode()), QStringLiteral("light"));
    }

    // The renewal succeeds in each row and the retry after it fails: by a lost connection, by a
    // 500, or by a second 401. The caller is to see the first answer in each case.
    void failedRetryHandsBackFirst401_data() {
        QTest::addColumn<ScriptedResponse>("retryAnswer");
        ScriptedResponse dropped;
        dropped.streamBytes = 1000;
        // Announces a body of 1000 bytes but drops the connection after 0 of them, so the retry
        // has no complete answer.
        dropped.dropAfterBytes = 0;
        QTest::newRow("connection dropped") << dropped;
        QTest::newRow("server error") << ScriptedResponse::json(500, R"({"message":"boom"})");
        QTest::newRow("refused again") << ScriptedResponse::json(401, R"({"message":"again"})");
    }
    void failedRetryHandsBackFirst401() {
        QFETCH(ScriptedResponse, retryAnswer);
        awaitTask(m_storage.saveTokens("acc-SECRET-old", "ref-SECRET-old"));
        // The route stays on the server until the next reset() and may outlive this function, so
        // the handler shares ownership of the counter instead of holding a reference to a local.
        auto calls = std::make_shared<std::atomic<int>>(0);
        m_server->on("GET", "/licenses", [calls, retryAnswer](const ReceivedRequest &) {
            // The value before the increment decides: the call that finds 0 gets the 401, and
            // later ones get the answer of the row.
            if ((*calls)++ == 0)
                return ScriptedResponse::json(401, R"({"message":"Token expired"})");
            return retryAnswer;
        });
        m_server->on(
            "POST", "/auth/refresh",
            ScriptedResponse::json(
                200, R"({"accessToken":"acc-SECRET-new","refreshToken":"ref-SECRET-new"})"));
        auto api = client();

        const auto failure = httpFailureOf(api->get("/licenses"));
        QVERIFY(failure);
        QCOMPARE(failure->status(), 401);
        QCOMPARE(failure->message(), QStringLiteral("HTTP 401: Token expired"));
        // A lower bound: the first request and one retry make 2, and more are accepted. The number
        // of renewals below is exact.
        QVERIFY(calls->load() >= 2);
        // One renewal per request, however the retry ends.
        QCOMPARE(m_server->requests("POST", "/auth/refresh").size(), 1);
    }

    // A 403 refuses what was asked for, not the token, so a renewal could not help. It must not be
    // tried, and the tokens stay.
    void forbiddenIsNotRenewed() {
        awaitTask(m_storage.saveTokens("acc-SECRET-1", "ref-SECRET-1"));
        m_server->on("GET", "/apps/paid",
                     ScriptedResponse::json(403, R"({"message":["Not yours","Buy first"]})"));
        auto api = client();

        const auto failure = httpFailureOf(api->get("/apps/paid"));
        QVERIFY(failure);
        QCOMPARE(failure->status(), 403);
        // When the backend's message is a list, its entries are joined with "; " for the error
        // text, while body() keeps the array as it came.
        QCOMPARE(failure->message(), QStringLiteral("HTTP 403: Not yours; Buy first"));
        QCOMPARE(failure->body()["message"].toArray().size(), 2);
        QVERIFY(m_server->requests("POST", "/auth/refresh").isEmpty());
        QCOMPARE(awaitTask(m_storage.getAccessToken()), QStringLiteral("acc-SECRET-1"));
    }

    // Tries an unknown CA on both ways out of the client, a JSON request and a download, since
    // each has to check the certificate.
    void untrustedServerIsRefused() {
        TestHttpsServer stranger(m_otherCa->certFile(), m_otherCa->keyFile());
        QVERIFY(stranger.isListening());
        stranger.on("GET", "/apps", ScriptedResponse::json(200, "[]"));
        awaitTask(m_storage.saveTokens("acc-SECRET-1", "ref-SECRET-1"));

        Config c = config();
        // Just the address changes. The client still has the backend's CA as its extra one, and
        // that CA did not sign this certificate.
        c.apiUrl = stranger.origin();
        auto api = client(c);
        const auto failure = failureOf(api->get("/apps"));
        QVERIFY(failure);
        QCOMPARE(failure->kind(), Error::Kind::Connection);
        QVERIFY2(failure->message().contains(QLatin1String("SSL")), qPrintable(failure->message()));

        const auto download = failureOf(api->download(stranger.url("/file"), path("f.bin")));
        QVERIFY(download);
        QCOMPARE(download->kind(), Error::Kind::Connection);
        QVERIFY(!QFile::exists(path("f.bin")));

        // The system's CAs alone do not trust the test CA either.
        Config systemOnly = config();
        // Now the usual backend is the one refused: the other tests reach it through the CA in
        // caFile and nothing else. Its empty list of requests shows that the bearer did not go out
        // either.
        systemOnly.caFile.clear();
        const auto plain = failureOf(client(systemOnly)->get("/apps"));
        QVERIFY(plain);
        QCOMPARE(plain->kind(), Error::Kind::Connection);
        QVERIFY(m_server->requests().isEmpty());
    }

    // The configured CA vouches for who signed the certificate, not for whom:
    // a certificate it signed for another host is refused.
    void trustedCaForAnotherHostIsRefused() {
        const TestCa elsewhere(m_dir.filePath("elsewhere-ca"), "Elsewhere CA", "elsewhere.test");
        QVERIFY2(elsewhere.isValid(), qPrintable(elsewhere.error()));
        TestHttpsServer stranger(elsewhere.certFile(), elsewhere.keyFile());
        QVERIFY(stranger.isListening());
        stranger.on("GET", "/apps", ScriptedResponse::json(200, "[]"));
        awaitTask(m_storage.saveTokens("acc-SECRET-1", "ref-SECRET-1"));

        Config c = config();
        c.apiUrl = stranger.origin();
        // This time the client is given the CA that signed the certificate, so what is left to
        // object to is the host name: elsewhere.test is not the address the server is reached at.
        c.caFile = elsewhere.caFile();
        const auto failure = failureOf(client(c)->get("/apps"));
        QVERIFY(failure);
        QCOMPARE(failure->kind(), Error::Kind::Connection);
        QVERIFY2(failure->message().contains(QLatin1String("SSL")), qPrintable(failure->message()));
        QVERIFY(stranger.requests().isEmpty());
    }

    void timeouts() {
        // Accepts TCP connections but never answers the TLS handshake.
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        Config c = config();
        c.apiUrl = QUrl(QStringLiteral("https://127.0.0.1:%1").arg(silent.serverPort()));
        // 300 ms against 10 s: the wait ends early and the message names the connecting, so it is
        // clear which of the two limits applied, and that it covers the TLS handshake.
        c.timings.httpConnectTimeout = 300ms;
        c.timings.httpReceiveTimeout = 10s;
        const auto connect = failureOf(client(c)->get("/apps"));
        QVERIFY(connect);
        QCOMPARE(connect->kind(), Error::Kind::Timeout);
        QVERIFY2(connect->message().startsWith(QLatin1String("Connecting to 127.0.0.1 timed out")),
                 qPrintable(connect->message()));

        // A slow answer is not a slow connection: only the receive timeout
        // applies once the request went out, on a new or a reused connection.
        // (A connect timeout a loaded machine's handshakes stay well within.)
        ScriptedResponse late = ScriptedResponse::json(200, "[]");
        // Longer than the 700 ms connect timeout set below and shorter than the 5 s receive
        // timeout from config(). The request passes only if the connect timeout stops counting
        // once the connection stands.
        late.delayMs = 1'500;
        m_server->on("GET", "/apps/late", late);
        c = config();
        c.timings.httpConnectTimeout = 700ms;
        // Kept for both requests, so that the second can go over the connection the first one left
        // open.
        auto patient = client(c);
        QCOMPARE(awaitTask(patient->get("/apps/late")).status, 200);
        QCOMPARE(awaitTask(patient->get("/apps/late")).status, 200);

        ScriptedResponse slow = ScriptedResponse::json(200, "[]");
        slow.delayMs = 5'000;
        m_server->on("GET", "/apps", slow);
        c = config();
        // The backend answers after 5 s and the client waits 300 ms. The connection itself
        // succeeds, so the message has to speak of a missing response and not of connecting.
        c.timings.httpReceiveTimeout = 300ms;
        const auto receive = failureOf(client(c)->get("/apps"));
        QVERIFY(receive);
        QCOMPARE(receive->kind(), Error::Kind::Timeout);
        QVERIFY2(receive->message().startsWith(QLatin1String("No response from 127.0.0.1")),
                 qPrintable(receive->message()));
    }

    // A read given up while the backend is still thinking ends at once with
    // kind Cancelled; one given up before it starts is not sent.
    void cancelledGetEndsAtOnce() {
        ScriptedResponse slow = ScriptedResponse::json(200, "[]");
        slow.delayMs = 5'000;
        m_server->on("GET", "/apps", slow);
        auto api = client(config());
        auto cancel = std::make_shared<CancelToken>();
        // Fires while failureOf() waits for the answer, well inside the backend's delay of 5 s.
        // The token is also the timer's context object, so nothing is called if it is gone by
        // then.
        QTimer::singleShot(100ms, cancel.get(), &CancelToken::cancel);
        const auto failure = failureOf(api->get("/apps", {}, cancel));
        QVERIFY(failure);
        QCOMPARE(failure->kind(), Error::Kind::Cancelled);

        m_server->clearRequests();
        // Uses the token that was cancelled above, which stays cancelled. The requests were
        // cleared just before, so a count of 0 speaks for this call alone.
        const auto early = failureOf(api->get("/apps", {}, cancel));
        QVERIFY(early);
        QCOMPARE(early->kind(), Error::Kind::Cancelled);
        QCOMPARE(m_server->requests("GET", "/apps").size(), 0);
    }

    // An answer over the configured bound fails with a clear error as soon as
    // it says or shows its size, without being held in memory; an error
    // answer is bounded the same way.
    void answerSizeIsBounded_data() {
        QTest::addColumn<ScriptedResponse>("answer");
        QTest::addColumn<bool>("passes");
        // 4000 characters plus two brackets and two quotes make 4004 bytes, just under the bound
        // of 4160.
        const QByteArray within = "[\"" + QByteArray(4000, 'x') + "\"]";
        QTest::newRow("within the bound") << ScriptedResponse::json(200, within) << true;
        // Not compressed by the server (Qt's own check against compression
        // bombs would stop a stream of repeating bytes first).
        ScriptedResponse announced;
        announced.contentType = "application/octet-stream";
        // 256 MiB is four times the growth of 64 MiB the test allows, so an answer held in memory
        // would show.
        announced.streamBytes = 256 * 1024 * 1024;
        QTest::newRow("announced as larger") << announced << false;
        ScriptedResponse unannounced = announced;
        // With no length in the header the client has to count the bytes as they arrive, which is
        // another path to the same error.
        unannounced.announceLength = false;
        QTest::newRow("larger, length not announced") << unannounced << false;
        // 8002 bytes with status 500. The size is what gets reported: the test expects kind
        // Validation and not the HTTP error that a 500 of normal size would give.
        ScriptedResponse refusal = ScriptedResponse::json(500, "\"" + QByteArray(8000, 'x') + "\"");
        QTest::newRow("larger error answer") << refusal << false;
    }
    void answerSizeIsBounded() {
        QFETCH(ScriptedResponse, answer);
        QFETCH(bool, passes);
        Config c = config();
        // 4160 bytes, the number that has to appear in the error message.
        c.maxAnswerBytes = 4096 + 64;
        m_server->on("GET", "/apps", answer);
        const long before = peakRssKib();
        const auto failure = failureOf(client(c)->get("/apps"));
        const long growth = peakRssKib() - before;
        QVERIFY2(growth < 64 * 1024, qPrintable(QString("peak memory grew by %1 KiB").arg(growth)));
        if (passes) {
            QVERIFY2(!failure, failure ? failure->what() : "");
            return;
        }
        QVERIFY(failure);
        QCOMPARE(failure->kind(), Error::Kind::Validation);
        QCOMPARE(failure->message(),
                 QStringLiteral("The answer from 127.0.0.1 is larger than 4160 bytes; it was not "
                                "read"));
    }

    void downloadStreamsToFileWithRenewal() {
        // 3145851 is odd, so it is no multiple of any even chunk size: the last piece is a short
        // one and has to be written as well.
        const qint64 size = 3 * 1024 * 1024 + 123;
        awaitTask(m_storage.saveTokens("acc-SECRET-old", "ref-SECRET-old"));
        m_server->on("GET", "/files/app.exe", [size](const ReceivedRequest &r) {
            // The first attempt carries the old token and gets 401; the renewal must work for
            // downloads as it does for API requests.
            if (r.header("authorization") != "Bearer acc-SECRET-new")
                return ScriptedResponse::json(401, R"({"message":"Token expired"})");
            ScriptedResponse s;
            s.contentType = "application/octet-stream";
            s.streamBytes = size;
            return s;
        });
        m_server->on(
            "POST", "/auth/refresh",
            ScriptedResponse::json(
                200, R"({"accessToken":"acc-SECRET-new","refreshToken":"ref-SECRET-new"})"));
        const QString target = path("app.exe");
        // A file already at the target has to be replaced, not appended to and not taken for an
        // error.
        QFile old(target);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("previous version");
        old.close();

        QCryptographicHash hash(QCryptographicHash::Sha256);
        int chunks = 0;
        // With -1 as the start, a first report of 0 bytes still counts as moving forward.
        qint64 lastReceived = -1, lastTotal = -2;
        bool monotonic = true;
        DownloadOptions options;
        // The digest depends on order as well as content, so it matches only if each byte is
        // passed on once and in sequence. The body of the 401 must not get in either.
        options.onData = [&](QByteArrayView chunk) {
            hash.addData(chunk);
            ++chunks;
        };
        options.onProgress = [&](qint64 received, qint64 total) {
            monotonic = monotonic && received >= lastReceived;
            lastReceived = received;
            lastTotal = total;
        };
        auto api = client();
        awaitTask(api->download(m_server->url("/files/app.exe"), target, options));

        // The same bytes the backend streams, made again from the offset and the size.
        const QByteArray expected = TestHttpsServer::patternBytes(0, size);
        QFile file(target);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.size(), size);
        QCOMPARE(sha256(file.readAll()), sha256(expected));
        QCOMPARE(hash.result(), sha256(expected));
        // More than one call shows that the data was handed on in pieces while it arrived, not in
        // one go at the end.
        QVERIFY(chunks > 1);
        QVERIFY(monotonic);
        QCOMPARE(lastReceived, size);
        QCOMPARE(lastTotal, size);
        QVERIFY(!QFile::exists(target + ".part"));
        // The refused request and the one after the renewal.
        QCOMPARE(m_server->requests("GET", "/files/app.exe").size(), 2);
    }

    void downloadElsewhereGetsNoBearer() {
        awaitTask(m_storage.saveTokens("acc-SECRET-1", "ref-SECRET-1"));
        m_server->on("GET", "/files/other.exe", [](const ReceivedRequest &) {
            ScriptedResponse s;
            s.contentType = "application/octet-stream";
            s.streamBytes = 1000;
            return s;
        });
        // Same server, other origin: the installer address names "localhost"
        // while the backend is configured as 127.0.0.1.
        QUrl elsewhere = m_server->url("/files/other.exe");
        elsewhere.setHost("localhost");
        auto api = client();
        // Must succeed: an address on another origin may be downloaded from, it is just not given
        // the token.
        awaitTask(api->download(elsewhere, path("other.exe")));
        QCOMPARE(m_server->requests("GET", "/files/other.exe").size(), 1);
        QVERIFY(!m_server->requests("GET", "/files/other.exe")
                     .first()
                     .headers.contains("authorization"));
    }

    void downloadRedirectElsewhereDropsBearer() {
        awaitTask(m_storage.saveTokens("acc-SECRET-1", "ref-SECRET-1"));
        QUrl elsewhere = m_server->url("/files/mirror.exe");
        elsewhere.setHost("localhost");
        ScriptedResponse moved;
        moved.status = 302;
        moved.headers = {{"Location", elsewhere.toEncoded()}};
        m_server->on("GET", "/files/moved.exe", moved);
        ScriptedResponse file;
        file.contentType = "application/octet-stream";
        file.streamBytes = 5000;
        m_server->on("GET", "/files/mirror.exe", file);

        // This redirect is followed, unlike one of an API request in redirectsStayOnTheBackend().
        // The second address gets its own decision about the header, which is checked on both
        // requests below.
        awaitTask(client()->download(m_server->url("/files/moved.exe"), path("moved.exe")));
        QCOMPARE(QFileInfo(path("moved.exe")).size(), 5000);
        QCOMPARE(m_server->requests("GET", "/files/moved.exe").first().header("authorization"),
                 QByteArray("Bearer acc-SECRET-1"));
        QVERIFY(!m_server->requests("GET", "/files/mirror.exe")
                     .first()
                     .headers.contains("authorization"));

        // Never from https down to http.
        QUrl plain = elsewhere;
        plain.setScheme("http");
        moved.headers = {{"Location", plain.toEncoded()}};
        // Scripts the route again with the new Location, so the same start address now leads down
        // to http.
        m_server->on("GET", "/files/moved.exe", moved);
        const auto failure =
            failureOf(client()->download(m_server->url("/files/moved.exe"), path("plain.exe")));
        QVERIFY(failure);
        QCOMPARE(failure->kind(), Error::Kind::Connection);
        QVERIFY(!QFile::exists(path("plain.exe")) && !QFile::exists(path("plain.exe.part")));
    }

    // An API request is stricter than a download: it follows a redirect within the backend's
    // origin, with the bearer, and fails on one that leaves it instead of going on without the
    // token.
    void redirectsStayOnTheBackend() {
        awaitTask(m_storage.saveTokens("acc-SECRET-1", "ref-SECRET-1"));
        auto redirect = [](const QUrl &to) {
            ScriptedResponse moved;
            moved.status = 302;
            moved.headers = {{"Location", to.toEncoded()}};
            return moved;
        };
        m_server->on("GET", "/apps/mirror", ScriptedResponse::json(200, "[]"));
        m_server->on("GET", "/apps/moved", redirect(m_server->url("/apps/mirror")));
        QCOMPARE(awaitTask(client()->get("/apps/moved")).status, 200);
        QCOMPARE(m_server->requests("GET", "/apps/mirror").first().header("authorization"),
                 QByteArray("Bearer acc-SECRET-1"));

        // Another host (or plain http) would get the token: not followed.
        QUrl elsewhere = m_server->url("/apps/mirror");
        elsewhere.setHost("localhost");
        QUrl plain = m_server->url("/apps/mirror");
        plain.setScheme("http");
        for (const QUrl &target : {elsewhere, plain}) {
            // Clears what the mirror route recorded earlier, in the part above or in the pass
            // before; the isEmpty() check at the end depends on it. The routes have to be scripted
            // again afterwards.
            m_server->reset();
            m_server->on("GET", "/apps/mirror", ScriptedResponse::json(200, "[]"));
            m_server->on("GET", "/apps/moved", redirect(target));
            const auto failure = failureOf(client()->get("/apps/moved"));
            QVERIFY(failure);
            QCOMPARE(failure->kind(), Error::Kind::Connection);
            // The kind is the same as for a server that cannot be reached, so the text is what
            // shows that the redirect was refused on purpose.
            QVERIFY2(failure->message().contains(QLatin1String("not followed")),
                     qPrintable(failure->message()));
            QVERIFY(m_server->requests("GET", "/apps/mirror").isEmpty());
        }
    }

    // The counterpart of timeouts() for transfers, with the stall in the middle of the body
    // instead of ahead of it.
    void downloadTimeouts() {
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        Config c = config();
        c.timings.httpConnectTimeout = 300ms;
        const QUrl nowhere(QStringLiteral("https://127.0.0.1:%1/f.exe").arg(silent.serverPort()));
        const auto connect = failureOf(client(c)->download(nowhere, path("f.exe")));
        QVERIFY(connect);
        QCOMPARE(connect->kind(), Error::Kind::Timeout);
        QVERIFY2(connect->message().startsWith(QLatin1String("Connecting to 127.0.0.1 timed out")),
                 qPrintable(connect->message()));

        // A transfer that stops half-way ends after the receive timeout.
        ScriptedResponse stalls;
        stalls.contentType = "application/octet-stream";
        stalls.streamBytes = 1024 * 1024;
        // 256 KiB arrive and the next piece is 5 s away. The receive timeout of 300 ms therefore
        // has to watch the gaps between pieces, not just the wait for the first byte.
        stalls.chunkBytes = 256 * 1024;
        stalls.chunkDelayMs = 5'000;
        m_server->on("GET", "/files/stalls.exe", stalls);
        c = config();
        c.timings.httpReceiveTimeout = 300ms;
        const auto receive =
            failureOf(client(c)->download(m_server->url("/files/stalls.exe"), path("s.exe")));
        QVERIFY(receive);
        QCOMPARE(receive->kind(), Error::Kind::Timeout);
        QVERIFY2(receive->message().startsWith(QLatin1String("No response from 127.0.0.1")),
                 qPrintable(receive->message()));
        QVERIFY(!QFile::exists(path("f.exe.part")) && !QFile::exists(path("s.exe.part")));
    }

    void downloadMemoryStaysFlatWithSlowWrites() {
        // The consumer takes in about 32 MB/s, slower than loopback delivers:
        // unread data must wait on the network, not pile up in memory.
        const qint64 size = 64 * 1024 * 1024;
        ScriptedResponse s;
        s.contentType = "application/octet-stream";
        s.streamBytes = size;
        // Large enough pieces to keep the network faster than the consumer below, which is the
        // case this test is about.
        s.chunkBytes = 256 * 1024;
        m_server->on("GET", "/big.bin", s);
        QCryptographicHash hash(QCryptographicHash::Sha256);
        DownloadOptions options;
        options.onData = [&hash](QByteArrayView chunk) {
            hash.addData(chunk);
            // Size / 32 in microseconds means 32 bytes per microsecond, or 32 MB/s. A piece of 16
            // KiB sleeps 512 µs, and the 64 MiB take about 2.1 s in all.
            QThread::usleep(ulong(chunk.size() / 32));
        };
        const long before = peakRssKib();
        awaitTask(client()->download(m_server->url("/big.bin"), path("big.bin"), options));
        const long growth = peakRssKib() - before;
        // 16 MiB is a quarter of the file, so a client that piled up unread data would go over it.
        QVERIFY2(growth < 16 * 1024, qPrintable(QString("peak memory grew by %1 KiB").arg(growth)));
        QCOMPARE(QFileInfo(path("big.bin")).size(), size);
        QCryptographicHash expected(QCryptographicHash::Sha256);
        // Builds the expected digest in 64 steps of 1 MiB, so the test does not hold the whole
        // file either.
        for (qint64 at = 0; at < size; at += 1024 * 1024)
            expected.addData(TestHttpsServer::patternBytes(at, 1024 * 1024));
        QCOMPARE(hash.result(), expected.result());
        QFile::remove(path("big.bin"));
    }

    void downloadRefusesPlainHttp() {
        auto api = client();
        QUrl url = m_server->url("/files/app.exe");
        url.setScheme("http");
        const auto failure = failureOf(api->download(url, path("plain.exe")));
        QVERIFY(failure);
        // Kind Validation, as the address alone is enough to refuse it and no request is made. A
        // redirect down to http fails with kind Connection instead, since a request had already
        // gone out.
        QCOMPARE(failure->kind(), Error::Kind::Validation);
        QVERIFY(m_server->requests().isEmpty());
        QVERIFY(!QFile::exists(path("plain.exe")));
        QVERIFY(!QFile::exists(path("plain.exe.part")));
    }

    void failedDownloadLeavesNoFile_data() {
        QTest::addColumn<ScriptedResponse>("answer");
        QTest::addColumn<bool>("cancelEarly");
        QTest::addColumn<Error::Kind>("kind");
        ScriptedResponse dropped;
        dropped.streamBytes = 2 * 1024 * 1024;
        // A quarter of the 2 MiB gets through, so the transfer fails after data has begun to
        // arrive.
        dropped.dropAfterBytes = 512 * 1024;
        QTest::newRow("dropped") << dropped << false << Error::Kind::Connection;
        QTest::newRow("not found") << ScriptedResponse::json(404, R"({"message":"App not found"})")
                                   << false << Error::Kind::Http;
        ScriptedResponse slow;
        slow.streamBytes = 2 * 1024 * 1024;
        slow.chunkBytes = 16 * 1024;
        // 2 MiB in pieces of 16 KiB are 128 pieces; at 50 ms each the transfer takes about 6.4 s,
        // which leaves ample time to cancel it on the way.
        slow.chunkDelayMs = 50;
        QTest::newRow("cancelled") << slow << true << Error::Kind::Cancelled;
    }
    void failedDownloadLeavesNoFile() {
        QFETCH(ScriptedResponse, answer);
        QFETCH(bool, cancelEarly);
        QFETCH(Error::Kind, kind);
        m_server->on("GET", "/files/x.exe", answer);
        const QString target = path("x.exe");
        QFile old(target);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("installed copy");
        old.close();

        DownloadOptions options;
        options.cancel = std::make_shared<CancelToken>();
        if (cancelEarly) {
            // Cancels from inside a progress report, so the transfer is already under way and has
            // to stop from within its own callback.
            options.onProgress = [cancel = options.cancel](qint64, qint64) {
                cancel->cancel();
            };
        }
        auto api = client();
        const auto failure =
            failureOf(api->download(m_server->url("/files/x.exe"), target, options));
        QVERIFY(failure);
        QCOMPARE(failure->kind(), kind);
        if (kind == Error::Kind::Http)
            QCOMPARE(failure->message(), QStringLiteral("HTTP 404: App not found"));
        QVERIFY(!QFile::exists(target + ".part"));
        // The earlier file must still be there, byte for byte. That rules out opening the target
        // for writing before the transfer is complete.
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("installed copy"));
    }

    void multipartUploadArrivesIntact() {
        awaitTask(m_storage.saveTokens("acc-SECRET-old", "ref-SECRET-old"));
        // Left uninitialised because the next statement fills it. fillRange() counts in 32-bit
        // words, 393216 of them here, so the size must stay a multiple of 4 or the tail would be
        // left unset. The fixed seed gives the same bytes in each run.
        QByteArray content(1536 * 1024, Qt::Uninitialized);
        QRandomGenerator(7).fillRange(reinterpret_cast<quint32 *>(content.data()),
                                      content.size() / 4);
        const QString source = path("photo.png");
        QFile f(source);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
        f.close();

        // The first upload is refused so that the form is sent a second time.
        auto calls = std::make_shared<std::atomic<int>>(0);
        m_server->on("POST", "/messages/upload", [calls](const ReceivedRequest &) {
            if ((*calls)++ == 0)
                return ScriptedResponse::json(401, "{}");
            return ScriptedResponse::json(200, R"({"url":"/u/1","filename":"зураг.png"})");
        });
        m_server->on(
            "POST", "/auth/refresh",
            ScriptedResponse::json(
                200, R"({"accessToken":"acc-SECRET-new","refreshToken":"ref-SECRET-new"})"));
        auto api = client();

        const ApiResponse r = awaitTask(
            api->postMultipart("/messages/upload",
                               {MultipartPart::file("file", source, "зураг \"1\".png", "image/png"),
                                MultipartPart::text("note", "сайн")}));
        QCOMPARE(r.body["url"].toString(), QStringLiteral("/u/1"));

        const auto uploads = m_server->requests("POST", "/messages/upload");
        QCOMPARE(uploads.size(), 2);
        // Looks at the second upload, the one sent after the renewal: the file must have been read
        // again from its start, not from where the first attempt ended.
        const ReceivedRequest &last = uploads.last();
        QVERIFY(last.header("content-type").startsWith("multipart/form-data; boundary="));
        QCOMPARE(last.parts.size(), 2);
        // Parts are told apart by name and not by position. Whatever is not "file" has to be
        // "note", so a part with a wrong name fails here.
        for (const ReceivedPart &part : last.parts) {
            if (part.name == "file") {
                // A bare quote would end the quoted file name in the part's header, so each one
                // arrives as %22. The Cyrillic letters come through as UTF-8.
                QCOMPARE(part.fileName, QString("зураг %221%22.png").toUtf8());
                QCOMPARE(part.contentType, QByteArray("image/png"));
                QCOMPARE(sha256(part.content), sha256(content));
            } else {
                QCOMPARE(part.name, QByteArray("note"));
                QCOMPARE(QString::fromUtf8(part.content), QStringLiteral("сайн"));
            }
        }

        const auto missing = failureOf(
            api->postMultipart("/messages/upload", {MultipartPart::file("file", path("none"))}));
        QVERIFY(missing);
        QCOMPARE(missing->kind(), Error::Kind::File);
        // Still the 2 uploads from above: a file that cannot be opened fails before a request is
        // made.
        QCOMPARE(m_server->requests("POST", "/messages/upload").size(), 2);
    }

    // Plants the marker in each place a secret can travel: paths, queries, headers, JSON at
    // several depths, form fields and answers. The log must hide those and still show enough to
    // follow the traffic.
    void logShowsTrafficButNoTokens() {
        awaitTask(m_storage.saveTokens("acc-SECRET-bearer", "ref-SECRET-r"));
        m_server->on("GET", "/auth/google/status/s1-SECRET",
                     ScriptedResponse::json(200, R"({"status":"completed",
                        "accessToken":"acc-SECRET-a","refreshToken":"ref-SECRET-b",
                        "user":{"id":"u1","tokens":[{"refreshToken":"ref-SECRET-c"}]}})"));
        // The JSON is cut off in the middle of the token. It cannot be parsed, so masking by key
        // does not work here and the text still must not reach the log.
        ScriptedResponse broken = ScriptedResponse::json(500, "{\"accessToken\":\"acc-SECRET-d");
        m_server->on("POST", "/auth/google/start", broken);
        // Capabilities: a pre-signed download address, its query and the
        // sign-in session id.
        const QString signedUrl = m_server->url("/files/a.exe?sig=SECRET-g").toString();
        m_server->on("GET", "/downloads/a1/url",
                     ScriptedResponse::json(
                         200, encodeBody(QJsonObject{{"url", signedUrl}, {"filename", "a.exe"}})));
        m_server->on("GET", "/files/a.exe", ScriptedResponse::json(200, "MZ"));
        m_server->on("GET", "/apps", ScriptedResponse::json(200, "[]"));
        m_server->on("POST", "/messages/upload",
                     ScriptedResponse::json(200, R"({"sessionId":"SECRET-h"})"));
        auto api = client();

        // Starts from an empty list, so the lines looked for below can come from this test's
        // traffic alone.
        g_httpLog.clear();
        awaitTask(api->get("/auth/google/status/s1-SECRET"));
        // Answered with 500, which is expected and dropped. The request itself carries one token
        // at the top level and one in a nested object.
        failureOf(api->post("/auth/google/start",
                            QJsonObject{{"refreshToken", "ref-SECRET-e"},
                                        {"nested", QJsonObject{{"accessToken", "acc-SECRET-f"}}}}));
        const QUrl download(awaitTask(api->get("/downloads/a1/url")).body["url"].toString());
        awaitTask(api->download(download, path("a.exe")));
        awaitTask(api->get("/apps", QUrlQuery{{"search", "SECRET-i"}}));
        awaitTask(
            api->postMultipart("/messages/upload", {MultipartPart::text("licenseKey", "SECRET-j"),
                                                    MultipartPart::text("clientSecret", "SECRET-k"),
                                                    MultipartPart::text("note", "сайн")}));
        const QString all = g_httpLog.join('\n');
        QVERIFY2(!all.contains(QLatin1String(kMarker)), qPrintable(all));
        QVERIFY(!all.contains(QLatin1String("Bearer")));
        const QString origin = m_server->origin().toString();
        // The session id is the last segment of the path and is masked there, while the rest of
        // the path stays readable.
        QVERIFY2(all.contains("--> GET " + origin + "/auth/google/status/***"), qPrintable(all));
        // The newline right after the path shows that the query with the signature was left out of
        // the line altogether.
        QVERIFY(all.contains("--> GET " + origin + "/files/a.exe\n"));
        QVERIFY(all.contains("licenseKey: ***"));
        QVERIFY(all.contains("note: \"сайн\""));
        QVERIFY(all.contains("<-- 200 OK"));
        QVERIFY(all.contains("--> POST " + origin + "/auth/google/start"));
        QVERIFY(all.contains("<-x 500 Internal Server Error"));
        // Ordinary fields of the same answer stay readable next to the masked ones, so the body is
        // not simply hidden as a whole.
        QVERIFY(all.contains("status: \"completed\""));
        QVERIFY(all.contains("refreshToken: \"***\""));
        // One log entry may span several lines, so the joined text is split again and the limit of
        // 90 characters is checked on each line.
        for (const QString &line : all.split('\n'))
            QVERIFY2(line.size() <= 90, qPrintable(line));
    }
};

QTEST_GUILESS_MAIN(TestApiClient)
#include "tst_apiclient.moc"
