// Licences, QPay invoices and card payments of the development backend.
#include "Contract.h"
#include "DevServer.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <QThread>
#include <QUrlQuery>

using dovrek::test::DevServer;
namespace contract = dovrek::test::contract;

namespace {

// Buys apps from a running DevServer over HTTP and checks the statuses, JSON fields and licences
// that follow. One server serves the test functions, so licences and open payments outlive the
// function that made them; init() therefore picks the buyer by function name and leaves the token
// in m_token. A purchase takes two steps: a create call returns an invoice or an intent, then a
// pay link, the control interface, a card confirm or a bank page settles it. The licence list is
// read around that second step, which tells a payment that took effect from one that was merely
// answered.
bool holdsLicence(DevServer &s, const QString &token, const QString &appId) {
    for (const QJsonValue &v : s.get(QStringLiteral("/licenses"), token).array())
        if (v.toObject()
                .value(QStringLiteral("app"))
                .toObject()
                .value(QStringLiteral("id"))
                .toString() == appId)
            return true;
    return false;
}

} // namespace

// Qt Test calls the private slots in the order they are declared: initTestCase() once, then for a
// test function its _data slot, if it has one, and init() before every row. The helpers in the
// plain private section are not run as tests.
class DevServerPaymentsTest : public QObject {
    Q_OBJECT

private slots:
    // A failed start fails initTestCase(), and Qt Test then skips the test functions, so they can
    // use m_server without checking it. The server's stderr text becomes the failure message.
    void initTestCase() {
        // Invoices here are paid only by the pay link or the control interface.
        m_server = std::make_unique<DevServer>(QStringList{
            QStringLiteral("--control"), QStringLiteral("--qpay-pay-delay"), QStringLiteral("0")});
        QVERIFY2(m_server->start(), qPrintable(m_server->stderrText()));
    }

    // Each test function buys as a user of its own, so licences do not mix.
    void init() {
        // The key is the bare function name, which is the same for the rows of a data-driven test,
        // so the four cardPayments rows share one buyer. A function not listed falls back to the
        // account below, as openIntentIsAnsweredAgain does. Buying an app the account already owns
        // gives 409 from the create call, so a new test needs an entry of its own or an unused
        // app.
        static const QHash<QString, QString> kBuyers{
            {QStringLiteral("qpayPaidThroughThePayLink"), QStringLiteral("john.smith@dovrek.test")},
            {QStringLiteral("qpayPaidAfterTheDelayOrByControl"),
             QStringLiteral("tuya@dovrek.test")},
            {QStringLiteral("whatCannotBeBought"), QStringLiteral("nomin@dovrek.test")},
            {QStringLiteral("cardPayments"), QStringLiteral("temuulen@dovrek.test")},
            {QStringLiteral("failedAuthenticationLeavesTheIntentPayable"),
             QStringLiteral("bold@dovrek.test")},
            {QStringLiteral("cardRequestsRefused"), QStringLiteral("saraa@dovrek.test")}};
        const QString buyer = kBuyers.value(QString::fromLatin1(QTest::currentTestFunction()),
                                            QStringLiteral("bat@dovrek.test"));
        // A token lasts for one function or data row; the licences and intents belong to the
        // account on the server and stay.
        m_token = m_server->tokensFor(buyer).value(QStringLiteral("accessToken")).toString();
    }

    // Reads an account that init() does not hand out as a buyer, so the count of two holds
    // whatever the purchase tests do.
    void licencesOfTheSeed() {
        const QString anu = m_server->tokensFor(QStringLiteral("anu@dovrek.test"))
                                .value(QStringLiteral("accessToken"))
                                .toString();
        const auto r = m_server->get(QStringLiteral("/licenses"), anu);
        QCOMPARE(r.status, 200);
        QCOMPARE(r.array().size(), 2);
        for (const QJsonValue &v : r.array()) {
            // The contract check returns text, and an empty one means that the object fits.
            // Comparing with QString() makes QCOMPARE print the text when it does not.
            QCOMPARE(contract::license(v.toObject()), QString());
            QVERIFY(v.toObject()
                        .value(QStringLiteral("licenseKey"))
                        .toString()
                        .startsWith(QStringLiteral("DVRK-")));
        }
    }

    // Follows one invoice from creation to licence. The pending checks have to come before the pay
    // link is fetched, because that GET is itself the payment.
    void qpayPaidThroughThePayLink() {
        DevServer &s = *m_server;
        const QString appId = appIdOf(QStringLiteral("framecut"));
        const auto created = s.post(QStringLiteral("/payments/qpay/create-invoice"),
                                    QJsonObject{{"appId", appId}}, m_token);
        QCOMPARE(created.status, 201);
        const QString invoice = created.object().value(QStringLiteral("invoiceId")).toString();
        QVERIFY(!invoice.isEmpty());

        // The QR image is fetched without a token, like an image view does.
        const auto qr = s.get(created.object().value(QStringLiteral("qrCode")).toString());
        QCOMPARE(qr.status, 200);
        const QImage image = QImage::fromData(qr.body, "PNG");
        QVERIFY(!image.isNull());
        // A QR symbol is square, so unequal sides mean a stretched or cropped image. Without a
        // margin, the dark outer ring of the finder pattern would begin right at the corner.
        QCOMPARE(image.width(), image.height());
        QCOMPARE(image.pixelColor(2, 2), QColor(Qt::white)); // the quiet zone

        const auto pending = s.get(QStringLiteral("/payments/qpay/check/") + invoice, m_token);
        QCOMPARE(pending.status, 200);
        // Compared as a QJsonValue, so a missing field or a string fails the check; toBool() would
        // turn both into false and hide the mistake.
        QCOMPARE(pending.object().value(QStringLiteral("paid")), QJsonValue(false));
        QCOMPARE(pending.object().value(QStringLiteral("status")).toString(),
                 QStringLiteral("PENDING"));
        QVERIFY(!holdsLicence(s, m_token, appId));

        // No token goes with this call: the link alone identifies the invoice and its buyer.
        QCOMPARE(s.get(created.object().value(QStringLiteral("payUrl")).toString()).status, 200);
        const auto paid = s.get(QStringLiteral("/payments/qpay/check/") + invoice, m_token);
        QCOMPARE(paid.object().value(QStringLiteral("paid")), QJsonValue(true));
        QCOMPARE(paid.object().value(QStringLiteral("status")).toString(), QStringLiteral("PAID"));
        QVERIFY(holdsLicence(s, m_token, appId));
        QCOMPARE(
            s.get(QStringLiteral("/downloads/") + appId + QStringLiteral("/url"), m_token).status,
            200);

        // Owned now: no second invoice; someone else's invoice is unknown.
        QCOMPARE(s.post(QStringLiteral("/payments/qpay/create-invoice"),
                        QJsonObject{{"appId", appId}}, m_token)
                     .status,
                 409);
        const QString other = s.tokensFor(QStringLiteral("anu@dovrek.test"))
                                  .value(QStringLiteral("accessToken"))
                                  .toString();
        // The other account has a valid token, yet gets 404 and not 403, so the answer does not
        // reveal that the invoice exists.
        QCOMPARE(s.get(QStringLiteral("/payments/qpay/check/") + invoice, other).status, 404);
    }

    // Two servers are in play. The local one settles its invoice by itself after a delay, while
    // m_server waits for the control call. Each has its own token for the same account: buyer goes
    // to the local server, m_token to the shared one.
    void qpayPaidAfterTheDelayOrByControl() {
        DevServer delayed(
            {QStringLiteral("--control"), QStringLiteral("--qpay-pay-delay"), QStringLiteral("1")});
        QVERIFY(delayed.start());
        const QString buyer = delayed.tokensFor(QStringLiteral("tuya@dovrek.test"))
                                  .value(QStringLiteral("accessToken"))
                                  .toString();
        // The app id is looked up on m_server but sent to the delayed server, so this step depends
        // on both giving the app the same id.
        const auto first =
            delayed.post(QStringLiteral("/payments/qpay/create-invoice"),
                         QJsonObject{{"appId", appIdOf(QStringLiteral("nyagtlan"))}}, buyer);
        QCOMPARE(first.status, 201);
        const QString firstId = first.object().value(QStringLiteral("invoiceId")).toString();
        // A delay of 1 is over after 1000 ms, which leaves 100 ms to spare. A longer delay above
        // needs a longer sleep here, or the invoice is still unpaid when it is checked.
        QThread::msleep(1100);
        QCOMPARE(delayed.get(QStringLiteral("/payments/qpay/check/") + firstId, buyer)
                     .object()
                     .value(QStringLiteral("paid")),
                 QJsonValue(true));

        DevServer &s = *m_server;

        const auto second =
            s.post(QStringLiteral("/payments/qpay/create-invoice"),
                   QJsonObject{{"appId", appIdOf(QStringLiteral("pos-khurd"))}}, m_token);
        const QString invoice = second.object().value(QStringLiteral("invoiceId")).toString();
        // The control call carries no user token and names the invoice by id alone. The buyer then
        // sees the result through the ordinary check call.
        QCOMPARE(s.post(QStringLiteral("/control/invoices/") + invoice + QStringLiteral("/pay"),
                        QJsonValue())
                     .status,
                 200);
        QCOMPARE(s.get(QStringLiteral("/payments/qpay/check/") + invoice, m_token)
                     .object()
                     .value(QStringLiteral("status"))
                     .toString(),
                 QStringLiteral("PAID"));
        QVERIFY(holdsLicence(s, m_token, appIdOf(QStringLiteral("pos-khurd"))));
    }

    void whatCannotBeBought_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        // Five bodies against two routes make ten rows, so invoices and card intents must refuse
        // alike. A free app or an unusable body gives 400, an id that matches no app 404. A slug
        // counts as unknown here, although /apps/ accepts one.
        for (const QString &path : {QStringLiteral("/payments/qpay/create-invoice"),
                                    QStringLiteral("/payments/stripe/create-intent")}) {
            // @taska is a placeholder. Rows are built before init() signs in this function's
            // buyer, so the id is looked up later, in the test itself.
            QTest::addRow("%s free app", qPrintable(path))
                << path << QByteArray("{\"appId\": \"@taska\"}") << 400;
            QTest::addRow("%s unknown app", qPrintable(path))
                << path << QByteArray("{\"appId\": \"nope\"}") << 404;
            QTest::addRow("%s slug instead of id", qPrintable(path))
                << path << QByteArray("{\"appId\": \"framecut\"}") << 404;
            QTest::addRow("%s id is a number", qPrintable(path))
                << path << QByteArray("{\"appId\": 12}") << 400;
            QTest::addRow("%s no body", qPrintable(path)) << path << QByteArray() << 400;
        }
    }

    void whatCannotBeBought() {
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        // If the id is abc, the body {"appId": "@taska"} becomes {"appId": "abc"}. Rows without
        // the placeholder pass through unchanged, and the empty body stays empty.
        body.replace("@taska", appIdOf(QStringLiteral("taska")).toUtf8());
        const auto r = m_server->postRaw(path, body, m_token);
        QCOMPARE(r.status, status);
        QVERIFY(!r.message().isEmpty());
    }

    // Each row names an app of its own. With a shared one, the first success would leave a licence
    // behind, and create-intent would answer 409 to the rows after it.
    void cardPayments_data() {
        QTest::addColumn<QString>("slug");
        QTest::addColumn<QString>("number");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("outcome"); // intent status, or the error code
        // The spaces are part of the case: confirm() sends them along, and the number must still
        // be accepted.
        QTest::newRow("succeeds") << "passvault"
                                  << "4242 4242 4242 4242" << 200 << "succeeded";
        QTest::newRow("declined") << "crm-steppe"
                                  << "4000000000000002" << 402 << "card_declined";
        // The number differs from the good one in its last digit. The Luhn sum of 4242424242424242
        // is 80; with a final 1 it is 79, which is no multiple of 10, so the checksum fails.
        QTest::newRow("not a card number") << "sql-nomad"
                                           << "4242424242424241" << 402 << "incorrect_number";
        // The 200 with requires_action is the answer to the first confirm, not the end of the row:
        // the test goes on to approve the bank page before it expects a licence.
        QTest::newRow("needs authentication") << "invoicemn"
                                              << "4000002500003155" << 200 << "requires_action";
    }

    // Creates an intent, confirms it and then branches on the row. A refused card ends in the
    // block for a status other than 200, a card that needs authentication takes a detour through
    // the bank page, and the two paid rows meet at the licence check near the end.
    void cardPayments() {
        QFETCH(QString, slug);
        QFETCH(QString, number);
        QFETCH(int, status);
        QFETCH(QString, outcome);
        DevServer &s = *m_server;
        const QString appId = appIdOf(slug);
        const auto intent = s.post(QStringLiteral("/payments/stripe/create-intent"),
                                   QJsonObject{{"appId", appId}}, m_token);
        QCOMPARE(intent.status, 201);
        const QString secret = intent.object().value(QStringLiteral("clientSecret")).toString();
        const QString id = intent.object().value(QStringLiteral("paymentIntentId")).toString();
        // The secret is built on the intent's id: an id of abc needs a secret that starts with
        // abc_secret_.
        QVERIFY(secret.startsWith(id + QStringLiteral("_secret_")));

        // Tried before the real confirm, so the next call also shows that a wrong secret leaves
        // the intent usable.
        QCOMPARE(confirm(id, secret + "x", number).status, 404);
        const auto confirmed = confirm(id, secret, number);
        QCOMPARE(confirmed.status, status);
        // A refused card does not end the intent: the error carries it along, back in
        // requires_payment_method, so another card can be tried. The return matters, because the
        // licence check further down would fail for these rows.
        if (status != 200) {
            const QJsonObject error = confirmed.object().value(QStringLiteral("error")).toObject();
            QCOMPARE(error.value(QStringLiteral("type")).toString(), QStringLiteral("card_error"));
            QCOMPARE(error.value(QStringLiteral("code")).toString(), outcome);
            QVERIFY(!error.value(QStringLiteral("message")).toString().isEmpty());
            QCOMPARE(error.value(QStringLiteral("payment_intent"))
                         .toObject()
                         .value(QStringLiteral("status"))
                         .toString(),
                     QStringLiteral("requires_payment_method"));
            QVERIFY(!holdsLicence(s, m_token, appId));
            return;
        }
        QCOMPARE(confirmed.object().value(QStringLiteral("object")).toString(),
                 QStringLiteral("payment_intent"));
        QCOMPARE(confirmed.object().value(QStringLiteral("status")).toString(), outcome);
        // Here 200 does not mean paid, so the licence must still be missing. The test follows
        // next_action to the page, looks for the approve element and posts the form field itself;
        // the result is then read from the intent, since the confirm reply is out of date by then.
        if (outcome == QLatin1String("requires_action")) {
            QVERIFY(!holdsLicence(s, m_token, appId));
            const QJsonObject action =
                confirmed.object().value(QStringLiteral("next_action")).toObject();
            QCOMPARE(action.value(QStringLiteral("type")).toString(),
                     QStringLiteral("redirect_to_url"));
            const QString page = action.value(QStringLiteral("redirect_to_url"))
                                     .toObject()
                                     .value(QStringLiteral("url"))
                                     .toString();
            QVERIFY(s.get(page).body.contains("id=\"approve\""));
            QCOMPARE(s.request("POST", page, "outcome=approve", {},
                               {{"Content-Type", "application/x-www-form-urlencoded"}})
                         .status,
                     200);
            QCOMPARE(retrieve(id, secret).object().value(QStringLiteral("status")).toString(),
                     QStringLiteral("succeeded"));
        }
        QVERIFY(holdsLicence(s, m_token, appId));
        // A paid intent cannot be confirmed again.
        const auto again = confirm(id, secret, number);
        QCOMPARE(again.status, 400);
        QCOMPARE(again.object()
                     .value(QStringLiteral("error"))
                     .toObject()
                     .value(QStringLiteral("code"))
                     .toString(),
                 QStringLiteral("payment_intent_unexpected_state"));
    }

    // What the service refuses before it looks at the card: no or a wrong
    // publishable key, a JSON body, a missing field, a card that has expired.
    void cardRequestsRefused() {
        // The refusals run against a single open intent. A successful confirm would close it, so
        // each one here has to be refused, and the retrieve near the end checks that the intent
        // still waits for a card.
        DevServer &s = *m_server;
        const auto intent =
            s.post(QStringLiteral("/payments/stripe/create-intent"),
                   QJsonObject{{"appId", appIdOf(QStringLiteral("crm-steppe"))}}, m_token);
        const QString id = intent.object().value(QStringLiteral("paymentIntentId")).toString();
        const QString secret = intent.object().value(QStringLiteral("clientSecret")).toString();
        const auto code = [](const DevServer::Reply &r) {
            return r.object().value(QStringLiteral("error")).toObject().value("code").toString();
        };
        // An empty key makes confirm() leave out the Authorization header; the next call sends the
        // header with a wrong key.
        QCOMPARE(confirm(id, secret, kGood, QString()).status, 401);
        QCOMPARE(confirm(id, secret, kGood, QStringLiteral("pk_test_other")).status, 401);
        // "/confirm" has 8 characters, so chopped(8) leaves the path of the intent itself. The
        // right secret without a key is not enough to read it.
        QCOMPARE(s.request("GET", confirmPath(id).chopped(8) + "?client_secret=" + secret).status,
                 401);
        // Key and secret are right here and the encoding alone is wrong. The service expects form
        // fields, so a JSON body ends as parameter_missing.
        const auto json = s.request("POST", confirmPath(id),
                                    QJsonDocument(QJsonObject{{"client_secret", secret}}).toJson(),
                                    {}, {{"Authorization", "Bearer " + kKey.toUtf8()}});
        QCOMPARE(json.status, 400);
        QCOMPARE(code(json), QStringLiteral("parameter_missing"));
        // The empty cvc goes out as a field without a value and counts as missing. The 12a further
        // down is present but not numeric, which gives invalid_cvc instead.
        const auto noCvc = confirm(id, secret, kGood, kKey, "12", "2099", "");
        QCOMPARE(noCvc.status, 400);
        QCOMPARE(code(noCvc), QStringLiteral("parameter_missing"));
        // An expiry of 1/2001 gives 402, like a declined card, where a missing field gives 400.
        const auto expired = confirm(id, secret, kGood, kKey, "1", "2001");
        QCOMPARE(expired.status, 402);
        QCOMPARE(code(expired), QStringLiteral("invalid_expiry_year"));
        const auto badCvc = confirm(id, secret, kGood, kKey, "12", "2099", "12a");
        QCOMPARE(code(badCvc), QStringLiteral("invalid_cvc"));
        QCOMPARE(retrieve(id, secret).object().value(QStringLiteral("status")).toString(),
                 QStringLiteral("requires_payment_method"));
        // The card never shows in the server's request log.
        QVERIFY(!s.stderrText().contains(QStringLiteral("4242")));
        // retrieve() and the GET above put the secret in the query string, so a log line with the
        // full request target would fail here.
        QVERIFY(!s.stderrText().contains(secret));
    }

    // The bank page answers 200 even when authentication fails; the failure shows in the intent,
    // which falls back to requires_payment_method with last_payment_error set. The same id and
    // secret then take a card that needs no authentication, without a new create call.
    void failedAuthenticationLeavesTheIntentPayable() {
        DevServer &s = *m_server;
        const auto intent =
            s.post(QStringLiteral("/payments/stripe/create-intent"),
                   QJsonObject{{"appId", appIdOf(QStringLiteral("vpn-tengri"))}}, m_token);
        const QString id = intent.object().value(QStringLiteral("paymentIntentId")).toString();
        const QString secret = intent.object().value(QStringLiteral("clientSecret")).toString();
        const auto action = confirm(id, secret, QStringLiteral("4000002500003155"));
        QCOMPARE(answerBankPage(action, "outcome=fail").status, 200);
        const QJsonObject failed = retrieve(id, secret).object();
        QCOMPARE(failed.value(QStringLiteral("status")).toString(),
                 QStringLiteral("requires_payment_method"));
        QCOMPARE(failed.value(QStringLiteral("last_payment_error"))
                     .toObject()
                     .value(QStringLiteral("code"))
                     .toString(),
                 QStringLiteral("payment_intent_authentication_failure"));
        QCOMPARE(confirm(id, secret, kGood).status, 200);
    }

    // One open card payment per user and app: asking again answers the same
    // intent (its bank page stays valid) instead of a second one, until it
    // has succeeded. The service's answers carry the client secret, as the
    // real service's do.
    void openIntentIsAnsweredAgain() {
        DevServer &s = *m_server;
        const QString appId = appIdOf(QStringLiteral("api-probe"));
        const auto first = s.post(QStringLiteral("/payments/stripe/create-intent"),
                                  QJsonObject{{"appId", appId}}, m_token);
        QCOMPARE(first.status, 201);
        const QString id = first.object().value(QStringLiteral("paymentIntentId")).toString();
        const QString secret = first.object().value(QStringLiteral("clientSecret")).toString();
        const auto action = confirm(id, secret, QStringLiteral("4000002500003155"));
        QCOMPARE(action.object().value(QStringLiteral("client_secret")).toString(), secret);
        QCOMPARE(retrieve(id, secret).object().value(QStringLiteral("client_secret")).toString(),
                 secret);

        const auto again = s.post(QStringLiteral("/payments/stripe/create-intent"),
                                  QJsonObject{{"appId", appId}}, m_token);
        // 201 marks a new intent, 200 an open one handed out again.
        QCOMPARE(again.status, 200);
        QCOMPARE(again.object().value(QStringLiteral("clientSecret")).toString(), secret);
        QCOMPARE(again.object().value(QStringLiteral("paymentIntentId")).toString(), id);

        // Uses the page from the confirm made before the second create call, so it fails if asking
        // again replaced the intent or its page.
        QCOMPARE(answerBankPage(action, "outcome=approve").status, 200);
        QVERIFY(holdsLicence(s, m_token, appId));
        // Once the app is paid for, the create call no longer returns the old intent but refuses,
        // as the invoice route does for an owned app.
        QCOMPARE(s.post(QStringLiteral("/payments/stripe/create-intent"),
                        QJsonObject{{"appId", appId}}, m_token)
                     .status,
                 409);
    }

private:
    // The card routes expect this key in the Authorization header in place of a user token, which
    // is why their calls pass an empty token to request().
    static inline const QString kKey = QStringLiteral("pk_test_dovrek_devserver");
    static inline const QString kGood = QStringLiteral("4242424242424242");

    static QString confirmPath(const QString &id) {
        return QStringLiteral("/card/v1/payment_intents/") + id + QStringLiteral("/confirm");
    }

    // POST .../confirm form-encoded, as the client's card layer sends it.
    DevServer::Reply confirm(const QString &id, const QString &secret, const QString &number,
                             const QString &key = kKey, const QString &month = "12",
                             const QString &year = "2099", const QString &cvc = "123") {
        // The brackets are part of flat field names that stand for nested values. The default
        // arguments describe a card that passes, so a test states just what it changes.
        QUrlQuery form;
        form.addQueryItem("client_secret", secret);
        form.addQueryItem("payment_method_data[type]", "card");
        form.addQueryItem("payment_method_data[card][number]", number);
        form.addQueryItem("payment_method_data[card][exp_month]", month);
        form.addQueryItem("payment_method_data[card][exp_year]", year);
        form.addQueryItem("payment_method_data[card][cvc]", cvc);
        QHash<QByteArray, QByteArray> headers{
            {"Content-Type", "application/x-www-form-urlencoded"}};
        if (!key.isEmpty())
            headers.insert("Authorization", "Bearer " + key.toUtf8());
        // FullyEncoded turns the spaces of a grouped number into %20, so the body stays one valid
        // form string.
        return m_server->request("POST", confirmPath(id),
                                 form.toString(QUrl::FullyEncoded).toUtf8(), {}, headers);
    }

    // Answers the 3-D Secure page a confirm pointed to, as the bank's form would.
    DevServer::Reply answerBankPage(const DevServer::Reply &action, const QByteArray &form) {
        // The reply must be one in requires_action. In another, the missing keys read as empty
        // objects and page ends up as an empty string.
        const QString page = action.object()
                                 .value(QStringLiteral("next_action"))
                                 .toObject()
                                 .value(QStringLiteral("redirect_to_url"))
                                 .toObject()
                                 .value(QStringLiteral("url"))
                                 .toString();
        return m_server->request("POST", page, form, {},
                                 {{"Content-Type", "application/x-www-form-urlencoded"}});
    }

    // Needs both the key and the secret. The tests call it to see state that changed after a
    // confirm had replied, such as the outcome of the bank page.
    DevServer::Reply retrieve(const QString &id, const QString &secret) {
        return m_server->request("GET",
                                 QStringLiteral("/card/v1/payment_intents/") + id +
                                     QStringLiteral("?client_secret=") + secret,
                                 {}, {}, {{"Authorization", "Bearer " + kKey.toUtf8()}});
    }

    // Tests name apps by slug, while the payment routes take ids. A reply without an id gives an
    // empty string here, so the mistake surfaces in the caller's own checks.
    QString appIdOf(const QString &slug) {
        return m_server->get(QStringLiteral("/apps/") + slug, m_token)
            .object()
            .value(QStringLiteral("id"))
            .toString();
    }

    std::unique_ptr<DevServer> m_server;
    // Access token of the current buyer, replaced by init() before a test function or data row
    // runs.
    QString m_token;
};

// The Q_OBJECT class is defined in this .cpp, so its moc output has to be included below, after
// the class.
QTEST_MAIN(DevServerPaymentsTest)
#include "tst_devserver_payments.moc"
