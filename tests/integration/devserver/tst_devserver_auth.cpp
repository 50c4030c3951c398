// Sign-in, token renewal and the bearer-token checks of the development backend.
#include "Contract.h"
#include "DevServer.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QTest>
#include <QThread>

using dovrek::test::DevServer;
namespace contract = dovrek::test::contract;

namespace {

// The seeded user whose tokens these tests use. The control interface takes the e-mail address
// where it asks for a "userId".
const QString kBat = QStringLiteral("bat@dovrek.test");

// A missing key, a value that is not a string and a body that is not an object all give an empty
// string. Tests that must tell these apart look at the JSON value itself, with isString() or
// contains().
QString field(const DevServer::Reply &r, const char *key) {
    return r.object().value(QLatin1String(key)).toString();
}

} // namespace

// All tests share one server, started once. Its access tokens live for 2 seconds and a used
// refresh token is accepted for 1 more second, so each test fetches its own tokens right before it
// needs them. Tests that need other options start a second server of their own.
class DevServerAuthTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // Short lifetimes so expiry shows within the test.
        m_server = std::make_unique<DevServer>(QStringList{
            QStringLiteral("--control"), QStringLiteral("--access-ttl"), QStringLiteral("2"),
            QStringLiteral("--refresh-grace"), QStringLiteral("1")});
        QVERIFY2(m_server->start(), qPrintable(m_server->stderrText()));
    }

    // Runs before each test function and each data row. It puts the renewal fault back to status
    // 0, so that a fault set by a test that stopped early does not hit the next one.
    void init() {
        QCOMPARE(
            m_server->post(QStringLiteral("/control/refresh-failure"), QJsonObject{{"status", 0}})
                .status,
            200);
    }

    // Plays both sides of a sign-in: the client, which starts a session and asks for its status,
    // and the browser, which loads the page and posts the approval. The session id ties the two
    // together.
    void signInThroughTheApprovalPage() {
        DevServer &s = *m_server;
        const auto start = s.post(QStringLiteral("/auth/google/start"), QJsonValue());
        QCOMPARE(start.status, 200);
        const QString id = field(start, "sessionId");
        QVERIFY(!id.isEmpty());
        QCOMPARE(field(start, "authUrl"), s.url(QStringLiteral("/auth/approve/") + id));

        const auto pending = s.get(QStringLiteral("/auth/google/status/") + id);
        QCOMPARE(pending.status, 200);
        QCOMPARE(field(pending, "status"), QStringLiteral("pending"));

        // The browser page names the test user and offers the approve button.
        const auto page = s.get(field(start, "authUrl"));
        QCOMPARE(page.status, 200);
        QVERIFY(page.headers.value("content-type").startsWith("text/html"));
        const QString html = QString::fromUtf8(page.body);
        QVERIFY(html.contains(QStringLiteral("Бат-Эрдэнэ Ганбаатар")));
        QVERIFY(html.contains(QStringLiteral("id=\"approve\"")));
        // Takes the user id out of the page's form, so a field name="userId" value="u1" yields
        // "u1". The pattern expects exactly this order and quoting of the attributes. Without a
        // match captured(1) is empty, which the check after it catches.
        static const QRegularExpression kUserField(
            QStringLiteral("name=\"userId\" value=\"([^\"]+)\""));
        const QString userId = kUserField.match(html).captured(1);
        QVERIFY(!userId.isEmpty());

        // authUrl is a full address, which request() uses as it is. The explicit Content-Type is
        // needed because request() marks every POST as JSON by default.
        const auto approved =
            s.request("POST", field(start, "authUrl"), "userId=" + userId.toUtf8(), {},
                      {{"Content-Type", "application/x-www-form-urlencoded"}});
        QCOMPARE(approved.status, 200);

        // This one answer carries the tokens, so everything needed from it is checked on the
        // stored reply. Asking again would already give "expired", as the end of the test shows.
        const auto done = s.get(QStringLiteral("/auth/google/status/") + id);
        QCOMPARE(done.status, 200);
        QCOMPARE(field(done, "status"), QStringLiteral("complete"));
        const QJsonObject user = done.object().value(QStringLiteral("user")).toObject();
        QCOMPARE(contract::signInUser(user), QString());
        QCOMPARE(user.value(QStringLiteral("id")).toString(), userId);
        QVERIFY(done.object().value(QStringLiteral("accessToken")).isString());
        QVERIFY(done.object().value(QStringLiteral("refreshToken")).isString());
        // Proves that the token works and is not just present. It has to be used within its 2
        // seconds.
        QCOMPARE(s.get(QStringLiteral("/licenses"), field(done, "accessToken")).status, 200);

        // The tokens are handed out once.
        const auto again = s.get(QStringLiteral("/auth/google/status/") + id);
        QCOMPARE(field(again, "status"), QStringLiteral("expired"));
        QVERIFY(!again.object().contains(QStringLiteral("accessToken")));
        QVERIFY(again.object().value(QStringLiteral("error")).isString());
    }

    // Covers the three ways a session can end without tokens. Declined and expired sessions still
    // answer with a status and an error text, while an id that was never given out is a plain 404.
    void declinedExpiredAndUnknownSessions() {
        DevServer &s = *m_server;
        const QString declined =
            field(s.post(QStringLiteral("/auth/google/start"), QJsonValue()), "sessionId");
        // The session is named by the path; the body is only a filler form field.
        QCOMPARE(s.request("POST", QStringLiteral("/auth/deny/") + declined, "x=1", {},
                           {{"Content-Type", "application/x-www-form-urlencoded"}})
                     .status,
                 200);
        const auto failed = s.get(QStringLiteral("/auth/google/status/") + declined);
        QCOMPARE(field(failed, "status"), QStringLiteral("failed"));
        QVERIFY(!field(failed, "error").isEmpty());

        // A separate server, so that the 1 second sign-in limit does not affect the other tests.
        // It runs without --control, which is why the user id further down comes from the shared
        // server.
        DevServer brief({QStringLiteral("--sign-in-ttl"), QStringLiteral("1")});
        QVERIFY(brief.start());
        const QString waiting =
            field(brief.post(QStringLiteral("/auth/google/start"), QJsonValue()), "sessionId");
        // 300 ms more than the session's lifetime of 1 second.
        QThread::msleep(1300);
        const auto expired = brief.get(QStringLiteral("/auth/google/status/") + waiting);
        QCOMPARE(field(expired, "status"), QStringLiteral("expired"));
        QVERIFY(!field(expired, "error").isEmpty());
        // Approving too late fails on the page and changes nothing (seed ids
        // are the same on every server).
        QCOMPARE(brief
                     .request("POST", QStringLiteral("/auth/approve/") + waiting,
                              "userId=" + s.userId(kBat).toUtf8(), {},
                              {{"Content-Type", "application/x-www-form-urlencoded"}})
                     .status,
                 409);
        // The late approval must not have turned the session into a completed one.
        QCOMPARE(field(brief.get(QStringLiteral("/auth/google/status/") + waiting), "status"),
                 QStringLiteral("expired"));

        const auto unknown = s.get(QStringLiteral("/auth/google/status/nope"));
        QCOMPARE(unknown.status, 404);
        QVERIFY(!unknown.message().isEmpty());
    }

    // With --auto-approve the first status request already reports "complete", without a visit to
    // the approval page. The user is the one named by --sign-in-user.
    void automaticApproval() {
        DevServer automatic({QStringLiteral("--auto-approve"), QStringLiteral("--sign-in-user"),
                             QStringLiteral("anu@dovrek.test")});
        QVERIFY2(automatic.start(), qPrintable(automatic.stderrText()));
        const QString id =
            field(automatic.post(QStringLiteral("/auth/google/start"), QJsonValue()), "sessionId");
        const auto done = automatic.get(QStringLiteral("/auth/google/status/") + id);
        QCOMPARE(field(done, "status"), QStringLiteral("complete"));
        const QJsonObject user = done.object().value(QStringLiteral("user")).toObject();
        QCOMPARE(user.value(QStringLiteral("email")).toString(), QStringLiteral("anu@dovrek.test"));
        QCOMPARE(user.value(QStringLiteral("role")).toString(), QStringLiteral("developer"));
        // stop() yields 0 only for a normal exit with code 0; a crash or a forced kill gives -1.
        // So this also checks that the server ends properly on SIGTERM.
        QCOMPARE(automatic.stop(), 0);
    }

    // The order matters: the old access token is tried first, then the old refresh token within
    // the grace period, and again after it.
    void refreshRotatesBothTokens() {
        DevServer &s = *m_server;
        const QJsonObject first = s.tokensFor(kBat);
        const QString access = first.value(QStringLiteral("accessToken")).toString();
        const QString refresh = first.value(QStringLiteral("refreshToken")).toString();

        const auto renewed =
            s.post(QStringLiteral("/auth/refresh"), QJsonObject{{"refreshToken", refresh}});
        QCOMPARE(renewed.status, 200);
        const QString newAccess = field(renewed, "accessToken");
        const QString newRefresh = field(renewed, "refreshToken");
        QVERIFY(!newAccess.isEmpty() && newAccess != access);
        QVERIFY(!newRefresh.isEmpty() && newRefresh != refresh);
        // Asked right after the renewal, well within the 2 seconds, so the refusal comes from the
        // renewal and not from expiry.
        QCOMPARE(s.get(QStringLiteral("/friends"), access).status, 401);
        QCOMPARE(s.get(QStringLiteral("/friends"), newAccess).status, 200);

        // Two renewals at once with one refresh token both succeed, with the
        // same pair; after the grace period the old token is refused.
        const auto twice =
            s.post(QStringLiteral("/auth/refresh"), QJsonObject{{"refreshToken", refresh}});
        QCOMPARE(twice.status, 200);
        QCOMPARE(field(twice, "accessToken"), newAccess);
        QCOMPARE(field(twice, "refreshToken"), newRefresh);
        // 200 ms more than the grace period of 1 second.
        QThread::msleep(1200);
        const auto late =
            s.post(QStringLiteral("/auth/refresh"), QJsonObject{{"refreshToken", refresh}});
        QCOMPARE(late.status, 401);
        QVERIFY(!late.message().isEmpty());
        // The refused attempt with the old token must not have cost the client its current one.
        QCOMPARE(s.post(QStringLiteral("/auth/refresh"), QJsonObject{{"refreshToken", newRefresh}})
                     .status,
                 200);
    }

    // Looks at expiry by time and by command. In both cases the token has to stop working although
    // nobody renewed it.
    void accessTokensExpire() {
        DevServer &s = *m_server;
        const QJsonObject tokens = s.tokensFor(kBat);
        const QString access = tokens.value(QStringLiteral("accessToken")).toString();
        QCOMPARE(s.get(QStringLiteral("/friends"), access).status, 200);
        // 200 ms more than the access token's lifetime of 2 seconds.
        QThread::msleep(2200);
        const auto expired = s.get(QStringLiteral("/friends"), access);
        QCOMPARE(expired.status, 401);
        QVERIFY(!expired.message().isEmpty());
        // The refresh token outlives the access token, so a client can recover from the 401
        // without a new sign-in.
        QCOMPARE(s.post(QStringLiteral("/auth/refresh"),
                        QJsonObject{{"refreshToken", tokens.value(QStringLiteral("refreshToken"))}})
                     .status,
                 200);

        // The control interface expires them on demand.
        const QString other = s.tokensFor(kBat).value(QStringLiteral("accessToken")).toString();
        // The token was issued a moment ago, so the 401 that follows cannot be due to its age.
        QCOMPARE(
            s.post(QStringLiteral("/control/tokens/expire"), QJsonObject{{"userId", kBat}}).status,
            200);
        QCOMPARE(s.get(QStringLiteral("/friends"), other).status, 401);
    }

    void renewalFaultsFromTheControlInterface_data() {
        QTest::addColumn<int>("status");
        QTest::newRow("refused") << 401;
        QTest::newRow("forbidden") << 403;
        QTest::newRow("server error") << 500;
    }

    void renewalFaultsFromTheControlInterface() {
        QFETCH(int, status);
        DevServer &s = *m_server;
        // Fetched before the fault is set, so the only renewal that meets the fault is the one
        // below.
        const QString refresh = s.tokensFor(kBat).value(QStringLiteral("refreshToken")).toString();
        QCOMPARE(s.post(QStringLiteral("/control/refresh-failure"),
                        QJsonObject{{"status", status}, {"count", 1}})
                     .status,
                 200);
        const auto failed =
            s.post(QStringLiteral("/auth/refresh"), QJsonObject{{"refreshToken", refresh}});
        QCOMPARE(failed.status, status);
        QVERIFY(!failed.message().isEmpty());
        // The fault was for one renewal only, and it did not use the token up.
        QCOMPARE(
            s.post(QStringLiteral("/auth/refresh"), QJsonObject{{"refreshToken", refresh}}).status,
            200);
    }

    // A body that is no usable request gives 400. Only a well-formed one with a token the server
    // does not know gives 401.
    void badRenewalBodies_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::newRow("malformed") << QByteArray("{\"refreshToken\": ") << 400;
        QTest::newRow("not an object") << QByteArray("[\"x\"]") << 400;
        QTest::newRow("missing") << QByteArray("{}") << 400;
        // A number must be refused as it is, not read as the text "5".
        QTest::newRow("number") << QByteArray("{\"refreshToken\": 5}") << 400;
        QTest::newRow("unknown token") << QByteArray("{\"refreshToken\": \"dvr_nothing\"}") << 401;
    }

    void badRenewalBodies() {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        // Sent raw, because post() can only produce valid JSON.
        const auto r = m_server->postRaw(QStringLiteral("/auth/refresh"), body);
        QCOMPARE(r.status, status);
        QVERIFY(!r.message().isEmpty());
    }

    // Every path of the contract except sign-in and renewal wants a valid
    // bearer token, and says so in JSON.
    void everyProtectedPathChecksTheToken_data() {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        // The "x" ids name nothing real. The token therefore has to be checked before the lookup,
        // or these paths would answer 404 instead of 401.
        const QList<std::pair<QByteArray, QString>> paths{
            {"GET", "/apps"},
            {"GET", "/apps/featured"},
            {"GET", "/apps/taska"},
            {"GET", "/apps/taska/reviews"},
            {"POST", "/apps/taska/reviews"},
            {"GET", "/downloads/x/url"},
            {"GET", "/licenses"},
            {"POST", "/payments/qpay/create-invoice"},
            {"GET", "/payments/qpay/check/x"},
            {"POST", "/payments/stripe/create-intent"},
            {"GET", "/friends"},
            {"DELETE", "/friends/x"},
            {"GET", "/friends/requests"},
            {"POST", "/friends/request/x"},
            {"POST", "/friends/accept/x"},
            {"POST", "/friends/decline/x"},
            {"GET", "/users/search?q=a"},
            {"GET", "/messages/x"},
            {"POST", "/messages/send"},
            {"POST", "/messages/upload"},
        };
        for (const auto &[method, path] : paths) {
            QTest::addRow("%s %s no token", method.constData(), qPrintable(path)) << method << path;
        }
    }

    void everyProtectedPathChecksTheToken() {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        // The empty token sends no Authorization header at all; the second one sends a header with
        // a token that was never issued.
        for (const QString &token : {QString(), QStringLiteral("dva_forged")}) {
            // "{}" lacks the fields these paths need, and the upload path gets no form. A server
            // that read the body first would fail with another status than 401.
            const auto r = m_server->request(
                method, path, method == "POST" ? QByteArray("{}") : QByteArray(), token);
            QCOMPARE(r.status, 401);
            QVERIFY2(!r.message().isEmpty(), r.body.constData());
        }
    }

private:
    // Created in initTestCase(), where the options are given. Its destructor stops the server when
    // the test object goes away.
    std::unique_ptr<DevServer> m_server;
};

// A QCoreApplication is enough for processes and network access, so no display is needed.
QTEST_GUILESS_MAIN(DevServerAuthTest)
#include "tst_devserver_auth.moc"
