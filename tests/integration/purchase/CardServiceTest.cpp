// The card layer against the development backend's card service over real
// HTTPS with its CA: every outcome of a payment, the service's refusals, and
// what the requests carry. A second, scripted server shows the exact form
// and the answers that are not the service's objects.
#include "../devserver/DevServer.h"
#include "AwaitTask.h"
#include "TestHttpsBackend.h"

#include "core/api/CancelToken.h"
#include "features/purchase/CardService.h"
#include "features/purchase/PendingCardPayments.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSslConfiguration>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>

using dovrek::CancelToken;
using dovrek::CardDetails;
using dovrek::CardError;
using dovrek::CardService;
using dovrek::Config;
using dovrek::Error;
using dovrek::PendingCardPayments;
using dovrek::test::awaitTask;
using dovrek::test::DevServer;

namespace {

// The key that config() hands to the card layer. The "wrong key" row replaces it and gets a 401.
const QString kKey = QStringLiteral("pk_test_dovrek_devserver");
// The order matters, because the tests pick by index: the first number pays, the second is
// declined, the third has to pass the bank's page. The log check at the end goes through the whole
// list.
const QStringList kCards{QStringLiteral("4242424242424242"), QStringLiteral("4000000000000002"),
                         QStringLiteral("4000002500003155")};
// noCardDataInTheLog looks for these digits in every logged line, so they should be ones that are
// unlikely to turn up there by chance, as "123" would.
const QString kCvc = QStringLiteral("7391");

// Every line any part of the program logs during the run.
QStringList &logLines() {
    // Built on the first call, so the list exists whenever the first message arrives.
    static QStringList lines;
    return lines;
}
QtMessageHandler g_previous = nullptr;
// Keeps a copy for noCardDataInTheLog and passes the message on to the handler that was installed
// before, so the normal test output is not lost.
void capture(QtMsgType type, const QMessageLogContext &context, const QString &text) {
    logLines() << text;
    if (g_previous)
        g_previous(type, context, text);
}

// December 2099 keeps the card valid; the "expired" row overwrites the year.
CardDetails card(const QString &number) {
    return {number, 12, 2099, kCvc};
}

// The outcome of a payment as one comparable text.
QString outcome(CardService &service, const QString &secret, const CardDetails &details,
                std::shared_ptr<CancelToken> cancel = std::make_shared<CancelToken>()) {
    // A refusal by the service becomes status and message, as in "402 Your card was declined.";
    // another Error becomes kind and message, as in "Cancelled: The payment was cancelled.". The
    // leading number or word therefore tells the data tables which type was thrown.
    try {
        awaitTask(service.pay(secret, details, cancel));
        return QStringLiteral("paid");
    } catch (const CardError &e) {
        return QStringLiteral("%1 %2").arg(e.status()).arg(e.message());
    } catch (const Error &e) {
        return e.kindName() + QStringLiteral(": ") + e.message();
    }
}

// For a payment the test has already started with its own callbacks. It takes over the task, waits
// for it and gives the text of the Error that ended it.
QString outcomeOf(QCoro::Task<void> &&task) {
    try {
        awaitTask(std::move(task));
        return QStringLiteral("paid");
    } catch (const Error &e) {
        return e.kindName() + QStringLiteral(": ") + e.message();
    }
}

} // namespace

// The tests share one development backend and one user, and a licence bought in one test is still
// there in the next. A test that expects no licence must therefore use an app that no other test
// pays for: "sql-nomad" has to stay unpaid throughout. Qt Test runs the slots in the order they
// are declared, which is what lets the log check come last and see the whole run.
class CardServiceTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // Installed before the server starts, so the messages of the whole run are collected.
        g_previous = qInstallMessageHandler(capture);
        m_server = std::make_unique<DevServer>(QStringList{QStringLiteral("--control")});
        QVERIFY2(m_server->start(), qPrintable(m_server->stderrText()));
        // The access token of the one user who buys everything here; appIdOf, intentFor and
        // holdsLicence send it with their requests.
        m_token = m_server->tokensFor(QStringLiteral("tuya@dovrek.test"))
                      .value(QStringLiteral("accessToken"))
                      .toString();
    }

    void payments_data() {
        QTest::addColumn<QString>("slug");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("authentication"); // what the bank's page is told
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("licensed");
        // Each row has an app of its own. A row that pays leaves a licence behind, which would
        // spoil the `licensed` check of a declined row for the same app.
        QTest::newRow("succeeds") << "passvault" << kCards[0] << ""
                                  << "paid" << true;
        QTest::newRow("declined") << "crm-steppe" << kCards[1] << ""
                                  << "402 Your card was declined." << false;
        QTest::newRow("authentication approved") << "invoicemn" << kCards[2] << "approve"
                                                 << "paid" << true;
        QTest::newRow("authentication failed") << "vpn-tengri" << kCards[2] << "fail"
                                               << "402 The card's authentication failed." << false;
    }

    void payments() {
        QFETCH(QString, slug);
        QFETCH(QString, number);
        QFETCH(QString, authentication);
        QFETCH(QString, expected);
        QFETCH(bool, licensed);
        const QString appId = appIdOf(slug);
        const QString secret = intentFor(appId);

        QList<QUrl> opened;
        CardService service(config(), [&](const QUrl &url) {
            opened << url;
            // The user decides on the bank's page a moment later.
            QTimer::singleShot(50, [this, url, authentication] {
                // Runs from the event loop while outcome() waits, after the opener has returned.
                // `url` is captured by value because the opener's reference is no longer valid by
                // then. For the approved row the form body is "outcome=approve".
                m_server->request("POST", url.toString(), "outcome=" + authentication.toUtf8(), {},
                                  {{"Content-Type", "application/x-www-form-urlencoded"}});
            });
            return true;
        });
        QCOMPARE(outcome(service, secret, card(number)), expected);
        // An empty `authentication` marks a card that needs no bank's page, so the opener must not
        // be called; otherwise it is called exactly once, however long the wait lasts.
        QCOMPARE(opened.size(), authentication.isEmpty() ? 0 : 1);
        for (const QUrl &url : opened)
            QCOMPARE(url.scheme(), QStringLiteral("https"));
        // Asked of the backend, not of the card layer: "paid" must have reached the store as a
        // licence, and a refusal must have left none.
        QCOMPARE(holdsLicence(appId), licensed);
    }

    void refusals_data() {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("expected");
        // The expected texts are compared as prefixes. That is needed for the network row, where
        // only the kind "ConnectionError" is fixed and the rest of the message is left open.
        QTest::newRow("wrong secret")
            << "secret"
            << "404 No such payment_intent, or the client secret does not match.";
        QTest::newRow("wrong key") << "key"
                                   << "401 Invalid API Key provided.";
        QTest::newRow("no key")
            << "no key"
            << "ValidationError: Card payments are not set up: no publishable key is configured "
               "(DOVREK_CARD_KEY)";
        QTest::newRow("expired card") << "expired"
                                      << "402 Your card's expiration year is invalid.";
        QTest::newRow("network failure") << "network"
                                         << "ConnectionError";
        QTest::newRow("cancelled") << "cancel"
                                   << "Cancelled: The payment was cancelled.";
    }

    // Every row starts from a payment that would succeed and spoils one thing: the secret, the
    // key, the card, the address or the token. The outcome can then be put down to that one
    // change.
    void refusals() {
        QFETCH(QString, what);
        QFETCH(QString, expected);
        const QString appId = appIdOf(QStringLiteral("sql-nomad"));
        QString secret = intentFor(appId);
        Config c = config();
        CardDetails details = card(kCards[0]);
        auto cancel = std::make_shared<CancelToken>();
        if (what == QLatin1String("secret"))
            secret += QStringLiteral("x");
        else if (what == QLatin1String("key"))
            c.cardKey = QStringLiteral("pk_test_other");
        else if (what == QLatin1String("no key"))
            c.cardKey.clear();
        else if (what == QLatin1String("expired"))
            details.expYear = 2001;
        else if (what == QLatin1String("network"))
            c.cardApi = QUrl(QStringLiteral("https://127.0.0.1:%1/card").arg(closedPort()));
        else if (what == QLatin1String("cancel"))
            cancel->cancel();

        CardService service(c, [](const QUrl &) { return true; });
        const QString got = outcome(service, secret, details, cancel);
        QVERIFY2(got.startsWith(expected), qPrintable(got));
        // Holds for each row only as long as no test completes a payment for "sql-nomad".
        QVERIFY(!holdsLicence(appId));
    }

    // Leaving during the bank's authentication: the wait ends as cancelled
    // and nothing more is asked of the service.
    void cancelDuringAuthentication() {
        // No payment is completed for this app: the opener only reports success, and nobody visits
        // the bank's page.
        const QString secret = intentFor(appIdOf(QStringLiteral("framecut")));
        auto cancel = std::make_shared<CancelToken>();
        CardService service(config(), [](const QUrl &) { return true; });
        bool waiting = false;
        // The last argument is called when the wait for the bank begins. Starting the timer there,
        // not before pay(), makes sure the cancel falls into the wait and not into the first
        // request.
        auto task = service.pay(secret, card(kCards[2]), cancel, [&] {
            waiting = true;
            // 150 ms is longer than the poll interval of 100 ms set in config(). The token is also
            // the timer's context object, so the call is dropped if the token is destroyed first.
            QTimer::singleShot(150, cancel.get(), &CancelToken::cancel);
        });
        try {
            awaitTask(std::move(task));
            QFAIL("the payment completed");
        } catch (const Error &e) {
            QCOMPARE(e.kind(), Error::Kind::Cancelled);
        }
        // Shows that the payment got as far as the bank's authentication before it ended.
        QVERIFY(waiting);
    }

    // A payment left while the bank is still to confirm it ("Болих", or the
    // screen closed) is watched on: completing the bank's page afterwards
    // loads the licences again. It is the signed-in user's alone.
    void leftPaymentIsWatchedUntilPaid() {
        const QString appId = appIdOf(QStringLiteral("odon-oron"));
        const QString secret = intentFor(appId);
        auto cancel = std::make_shared<CancelToken>();
        QUrl page;
        // Keeps the address of the bank's page without visiting it, so the test can complete the
        // page later, when the payment has been left.
        CardService service(config(), [&](const QUrl &url) {
            page = url;
            return true;
        });
        auto task = service.pay(secret, card(kCards[2]), cancel, [&] {
            QTimer::singleShot(50, cancel.get(), &CancelToken::cancel);
        });
        // The payment ends as cancelled on this side only. The intent still waits at the service,
        // and its page can still be approved.
        QVERIFY(outcomeOf(std::move(task)).startsWith(QStringLiteral("Cancelled")));
        QVERIFY(page.isValid());

        // The lambda below reads this variable at each call, so assigning to it stands for another
        // user signing in.
        QString user = QStringLiteral("u-tuya");
        int reloads = 0;
        PendingCardPayments pending(
            &service, [&] { return user; }, [&] { ++reloads; });
        QSignalSpy settled(&pending, &PendingCardPayments::settled);
        // Files the secret under the user of this moment, "u-tuya"; watch() then needs only the
        // app's id.
        pending.remember(appId, secret);
        pending.watch(appId);
        pending.watch(appId); // once per app
        QVERIFY(pending.isWatching(appId));
        user = QStringLiteral("u-other");
        // The secret is withheld while somebody else is signed in, but not forgotten: it is back
        // as soon as the first user returns.
        QVERIFY(!pending.secretFor(appId));
        user = QStringLiteral("u-tuya");
        QCOMPARE(pending.secretFor(appId), std::optional<QString>(secret));

        QTest::qWait(300); // asked a few times: still waiting for the bank
        QCOMPARE(settled.size(), 0);
        // Only now does the user approve at the bank, well after pay() has ended, so the news can
        // reach the test only through the watcher.
        m_server->request("POST", page.toString(), "outcome=approve", {},
                          {{"Content-Type", "application/x-www-form-urlencoded"}});
        QTRY_COMPARE_WITH_TIMEOUT(settled.size(), 1, 10'000);
        QCOMPARE(settled.first().at(0).toString(), appId);
        // The second argument tells how it ended: true, as the payment went through.
        QCOMPARE(settled.first().at(1).toBool(), true);
        // One reload although watch() was called twice; a second watcher would have reloaded
        // again.
        QCOMPARE(reloads, 1);
        // A settled payment is dropped altogether, both the secret and the watch.
        QVERIFY(!pending.secretFor(appId) && !pending.isWatching(appId));
        QVERIFY(holdsLicence(appId));
    }

    // The exact request, and answers that are not the service's objects.
    void wireFormat_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("expected");
        QTest::newRow("intent") << 200
                                << QByteArray("{\"id\":\"pi_1\",\"object\":\"payment_intent\","
                                              "\"status\":\"succeeded\",\"next_action\":null}")
                                << "paid";
        // The status says "succeeded", yet this must not count as paid: the kind of object is what
        // decides here.
        QTest::newRow("not an intent")
            << 200 << QByteArray("{\"id\":\"ch_1\",\"object\":\"charge\",\"status\":\"succeeded\"}")
            << "ValidationError: The card service answered with something that is not a payment "
               "(\"object\" is not payment_intent)";
        QTest::newRow("not JSON") << 200 << QByteArray("<html>ok</html>")
                                  << "ValidationError: The card service answered with something "
                                     "that is not a payment (not an object)";
        // With no error object to quote, the message is made from the HTTP status.
        QTest::newRow("error without its object")
            << 502 << QByteArray("Bad gateway")
            << "502 The card service refused the payment (HTTP 502)";
        // The page's address is plain http, so the payment has to fail before the opener is
        // called; the check on `opened` below depends on that.
        QTest::newRow("authentication page not https")
            << 200
            << QByteArray(
                   "{\"id\":\"pi_1\",\"object\":\"payment_intent\",\"status\":\"requires_action\","
                   "\"next_action\":{\"type\":\"redirect_to_url\","
                   "\"redirect_to_url\":{\"url\":\"http://127.0.0.1/x\"}}}")
            << "ValidationError: The card service's authentication page is not an https address";
    }

    void wireFormat() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        dovrek::test::TestHttpsBackend backend(dir.path());
        QVERIFY2(backend.isValid(), qPrintable(backend.error()));
        // The id in the path comes from the client secret: of "pi_1_secret_abc" the part before
        // "_secret_" is "pi_1". With the base "/api" that gives
        // "/api/v1/payment_intents/pi_1/confirm".
        backend.on("POST", "/api/v1/payment_intents/pi_1/confirm",
                   dovrek::test::ScriptedResponse::json(status, body));
        Config c = backend.clientConfig();
        c.cardApi = backend.url(QStringLiteral("/api"));
        c.cardKey = QStringLiteral("pk_test_123");
        bool opened = false;
        // Assigns and returns in one step, so the opener notes the call and reports success.
        CardService service(c, [&](const QUrl &) { return opened = true; });
        // The code holds characters with a meaning in a form body. Sent as they are, "+" would be
        // read as a space and "&" would end the field; encoded, they become "1%2B2%26".
        const CardDetails details{QStringLiteral("4242424242424242"), 3, 2031,
                                  QStringLiteral("1+2&")};
        QCOMPARE(outcome(service, QStringLiteral("pi_1_secret_abc"), details), expected);
        QVERIFY(!opened);

        const auto requests = backend.requests();
        // One request for every row, so an error such as the 502 is not followed by a second
        // attempt to confirm.
        QCOMPARE(requests.size(), 1);
        const auto &r = requests.first();
        QCOMPARE(r.header("Authorization"), QByteArray("Bearer pk_test_123"));
        QCOMPARE(r.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
        // Compared byte for byte, so the order of the fields counts too. Brackets in the names are
        // encoded as %5B and %5D, and the month goes out as "3", without a leading zero.
        QCOMPARE(r.body, QByteArray("client_secret=pi_1_secret_abc"
                                    "&payment_method_data%5Btype%5D=card"
                                    "&payment_method_data%5Bcard%5D%5Bnumber%5D=4242424242424242"
                                    "&payment_method_data%5Bcard%5D%5Bexp_month%5D=3"
                                    "&payment_method_data%5Bcard%5D%5Bexp_year%5D=2031"
                                    "&payment_method_data%5Bcard%5D%5Bcvc%5D=1%2B2%26"));
    }

    // The bank's page stays valid while the service is briefly unreachable
    // or busy: the wait goes on through failed questions, less often each
    // time, and ends only when the intent is decided or the deadline passes.
    void authenticationOutlastsFailedPolls_data() {
        QTest::addColumn<int>("failures");    // questions answered 503 before the verdict
        QTest::addColumn<QString>("verdict"); // the intent's status at the end
        QTest::addColumn<QString>("expected");
        QTest::newRow("paid after failures") << 3 << "succeeded"
                                             << "paid";
        QTest::newRow("refused after failures") << 2 << "requires_payment_method"
                                                << "402 The card's authentication failed.";
        // A thousand failures cannot be used up before the deadline of 1500 ms, so the verdict is
        // never sent and may stay empty.
        QTest::newRow("never answered") << 1000 << ""
                                        << "TimeoutError: " + CardService::stillWaitingText();
    }
    void authenticationOutlastsFailedPolls() {
        QFETCH(int, failures);
        QFETCH(QString, verdict);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        dovrek::test::TestHttpsBackend backend(dir.path());
        QVERIFY2(backend.isValid(), qPrintable(backend.error()));
        const QByteArray waiting =
            "{\"id\":\"pi_1\",\"object\":\"payment_intent\",\"status\":\"requires_action\","
            "\"client_secret\":\"pi_1_secret_abc\",\"next_action\":{\"type\":\"redirect_to_url\","
            "\"redirect_to_url\":{\"url\":\"https://127.0.0.1/bank\"}}}";
        backend.on("POST", "/api/v1/payment_intents/pi_1/confirm",
                   dovrek::test::ScriptedResponse::json(200, waiting));
        // Shared because the handler is kept by the backend with its own copy of the pointer, and
        // atomic so that the test may read it whichever thread the handler runs on.
        auto asked = std::make_shared<std::atomic<int>>(0);
        // The payment error is in the body for both verdicts. With "succeeded" it must be ignored;
        // with "requires_payment_method" its message becomes the text of the refusal.
        const QByteArray decided =
            "{\"id\":\"pi_1\",\"object\":\"payment_intent\",\"status\":\"" + verdict.toUtf8() +
            "\",\"client_secret\":\"pi_1_secret_abc\",\"last_payment_error\":{\"code\":"
            "\"payment_intent_authentication_failure\",\"message\":\"The card's authentication "
            "failed.\"}}";
        backend.on("GET", "/api/v1/payment_intents/pi_1",
                   [asked, failures, waiting, decided](const dovrek::test::ReceivedRequest &) {
                       // With three failures, question 0 is answered "still waiting", questions 1
                       // to 3 get a 503, and question 4 gets the verdict.
                       const int n = (*asked)++;
                       if (n == 0)
                           return dovrek::test::ScriptedResponse::json(200, waiting);
                       if (n <= failures)
                           return dovrek::test::ScriptedResponse::json(
                               503, "{\"error\":{\"type\":\"api_error\",\"message\":\"busy\"}}");
                       return dovrek::test::ScriptedResponse::json(200, decided);
                   });
        Config c = backend.clientConfig();
        c.cardApi = backend.url(QStringLiteral("/api"));
        c.cardKey = QStringLiteral("pk_test_123");
        // Short times keep the test quick: questions start 20 ms apart, the gap may grow to 80 ms,
        // and after 1500 ms the wait gives up.
        c.timings.cardAuthenticationPoll = std::chrono::milliseconds(20);
        c.timings.cardPollBackoffMax = std::chrono::milliseconds(80);
        c.timings.cardAuthenticationDeadline = std::chrono::milliseconds(1500);
        CardService service(c, [](const QUrl &) { return true; });
        QCOMPARE(outcome(service, QStringLiteral("pi_1_secret_abc"), card(kCards[2])), expected);
        // The count is the failures plus the first answer and the verdict: 3 + 2 = 5. Without an
        // answer, a steady 20 ms gap would allow 1500 / 20 = 75 questions, so staying below 75
        // shows that the gap grew.
        if (failures < 1000)
            QCOMPARE(asked->load(), failures + 2);
        else // fewer and fewer questions as the failures go on
            QVERIFY2(asked->load() < 1500 / 20, qPrintable(QString::number(asked->load())));
    }

    // The extra CA vouches for a card service on loopback only beside a
    // backend on loopback: with the backend elsewhere, the same local
    // service is not trusted on its strength.
    void extraCaOnlyBesideALocalBackend() {
        // Fetched before the default configuration changes, because the test's own requests need
        // the server's CA.
        const QString secret = intentFor(appIdOf(QStringLiteral("sql-nomad")));
        // This process trusts the server's CA by default (the test's own
        // requests): the card layer starts from the system's CAs only here.
        const QSslConfiguration trusting = QSslConfiguration::defaultConfiguration();
        QSslConfiguration plain = trusting;
        plain.setCaCertificates(QSslConfiguration::systemCaCertificates());
        QSslConfiguration::setDefaultConfiguration(plain);
        // Runs on every way out, including the early return of a failed check, so later tests can
        // reach the server again. `trusting` is declared earlier and so outlives the guard.
        const auto restore =
            qScopeGuard([&] { QSslConfiguration::setDefaultConfiguration(trusting); });
        Config c = config();
        // Only the backend's address changes. The card service stays on loopback and the CA file
        // stays configured, so the failure comes from the CA not being applied.
        c.apiUrl = QUrl(QStringLiteral("https://store.example"));
        CardService service(c, [](const QUrl &) { return true; });
        const QString got = outcome(service, secret, card(kCards[0]));
        QVERIFY2(got.startsWith(QStringLiteral("ConnectionError")), qPrintable(got));
    }

    // Last, over everything the run logged: no card number, no CVC, no
    // client secret.
    void noCardDataInTheLog() {
        // With nothing collected the loops below would pass without checking a line.
        QVERIFY(!logLines().isEmpty());
        for (const QString &line : logLines()) {
            for (const QString &number : kCards) {
                QVERIFY2(!line.contains(number), qPrintable(line));
                // Also catches a number written in groups: for the first card this looks for "4242
                // 4242".
                QVERIFY2(!line.contains(number.left(4) + QLatin1Char(' ') + number.mid(4, 4)),
                         qPrintable(line));
            }
            QVERIFY2(!line.contains(kCvc) && !line.contains(QStringLiteral("cvc")),
                     qPrintable(line));
            QVERIFY2(!line.contains(QStringLiteral("_secret_")), qPrintable(line));
        }
    }

private:
    // Gives a new copy at each call, so a test may change its key, address or CA without touching
    // the others.
    Config config() const {
        Config c;
        c.apiUrl = QUrl(m_server->baseUrl());
        c.cardApi = QUrl(m_server->url(QStringLiteral("/card")));
        c.cardKey = kKey;
        c.caFile = m_server->caFile();
        // Keeps the waits for the bank short; leftPaymentIsWatchedUntilPaid relies on several
        // questions fitting into its 300 ms.
        c.timings.cardAuthenticationPoll = std::chrono::milliseconds(100);
        c.timings.httpReceiveTimeout = std::chrono::milliseconds(5000);
        return c;
    }

    // The system picks a free port for the probe. Once the probe is gone nobody listens there, so
    // a connection is refused at once and no timeout is needed.
    static int closedPort() {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost);
        return probe.serverPort(); // closed again when `probe` goes
    }

    QString appIdOf(const QString &slug) {
        return m_server->get(QStringLiteral("/apps/") + slug, m_token)
            .object()
            .value(QStringLiteral("id"))
            .toString();
    }

    // Opens a payment at the backend for the shared user. The client secret is all that pay()
    // needs to find it again, as it also carries the id.
    QString intentFor(const QString &appId) {
        return m_server
            ->post(QStringLiteral("/payments/stripe/create-intent"),
                   QJsonObject{{QStringLiteral("appId"), appId}}, m_token)
            .object()
            .value(QStringLiteral("clientSecret"))
            .toString();
    }

    // Reads the list anew at each call. An entry without an app gives an empty object here and
    // simply does not match.
    bool holdsLicence(const QString &appId) {
        for (const QJsonValue &v : m_server->get(QStringLiteral("/licenses"), m_token).array())
            if (v.toObject().value(QStringLiteral("app")).toObject().value(QStringLiteral("id")) ==
                appId)
                return true;
        return false;
    }

    std::unique_ptr<DevServer> m_server;
    QString m_token;
};

QTEST_MAIN(CardServiceTest)
#include "CardServiceTest.moc"
