/*
 * Registers the HTTP routes for licences, QPay invoices and card payments, and leaves the payment
 * rules to the Payments object inside the store. Handlers work on that shared state under the
 * store's lock and save it after a change, before they write the reply. The client's own routes
 * identify the user by token and answer ApiError; the /card/v1 routes check a key and a client
 * secret and answer CardServiceError; the pages opened in a browser answer HTML. A card payment
 * runs from create-intent to confirm, and through the authentication page if its status becomes
 * requires_action.
 */
#include "PaymentRoutes.h"

#include "ApiError.h"
#include "Clock.h"
#include "HttpUtil.h"
#include "JsonBody.h"
#include "QrImage.h"
#include "Store.h"

#include <QDateTime>
#include <QRegularExpression>

namespace dovrek::devserver {

namespace {

using http::guarded;
using http::htmlEscape;
using Req = httplib::Request;
using Res = httplib::Response;

// Finds the app named by appId, or throws a 404. The second test refuses an app that find()
// returned under something other than its id. The reference points into the store's catalogue, so
// callers hold the store lock for as long as they use it.
const App &appFromBody(Store &store, const JsonBody &body) {
    const QString appId = body.requiredString(QStringLiteral("appId"), 200);
    const App *app = store.catalog().find(appId);
    if (!app || app->info.id != appId)
        throw ApiError::notFound(QStringLiteral("No app with this id"));
    return *app;
}

// Takes plain text: both strings are escaped here, so markup passed in would show literally. They
// are filled in by one arg() call, so a "%2" inside the heading is not replaced in turn.
void sendPage(Res &res, const QString &heading, const QString &text, int status = 200) {
    http::sendHtml(
        res,
        http::page(
            QStringLiteral("Dovrek"),
            QStringLiteral("<h1>%1</h1><p>%2</p>").arg(htmlEscape(heading), htmlEscape(text))),
        status);
}

// The card-payment service's routes answer its own error object; anything
// else that goes wrong answers as its server error.
httplib::Server::Handler cardGuarded(httplib::Server::Handler handler) {
    // The wrapped handler is moved into the closure, as the server keeps and calls it long after
    // this function has returned. Handlers can throw from any depth and still answer with the
    // service's error object and matching status.
    return [handler = std::move(handler)](const Req &req, Res &res) {
        try {
            handler(req, res);
        } catch (const CardServiceError &e) {
            http::sendJson(res, e.toJson(), e.status);
        } catch (const std::exception &e) {
            http::sendJson(res,
                           CardServiceError{500, QStringLiteral("api_error"), QString(),
                                            QString::fromUtf8(e.what())}
                               .toJson(),
                           500);
        }
    };
}

CardServiceError invalidRequest(int status, const QString &code, const QString &message) {
    return {status, QStringLiteral("invalid_request_error"), code, message};
}

// Requests carry the publishable key as their bearer credential, as the
// service's client API wants.
void requireCardKey(const Req &req, const QString &key) {
    // A missing header and a wrong key both give 401, but only the wrong key carries a code, so a
    // client can tell them apart.
    const std::string header = req.get_header_value("Authorization");
    if (header.empty())
        throw invalidRequest(401, QString(),
                             QStringLiteral("You did not provide an API key. Provide it as the "
                                            "bearer credential (Authorization: Bearer KEY)."));
    // The whole header is compared, so a lower-case "bearer" or a second space is refused like a
    // wrong key.
    if (header != "Bearer " + key.toStdString())
        throw invalidRequest(401, QStringLiteral("api_key_invalid"),
                             QStringLiteral("Invalid API Key provided."));
}

// httplib puts query parameters and form-encoded body fields in the same collection, so this
// serves the GET and the POST route alike.
QString formValue(const Req &req, const char *name) {
    return req.has_param(name) ? QString::fromStdString(req.get_param_value(name)) : QString();
}

// A parameter sent with an empty value counts as missing, so what is returned is never empty.
QString requiredForm(const Req &req, const char *name) {
    const QString value = formValue(req, name);
    if (value.isEmpty())
        throw CardServiceError{
            400, QStringLiteral("invalid_request_error"), QStringLiteral("parameter_missing"),
            QStringLiteral("Missing required param: %1.").arg(QString::fromLatin1(name))};
    return value;
}

} // namespace

// The handlers keep a reference to the store, so it must outlive the server. They run after this
// function has returned, so a local such as cardKey has to be captured by value.
void PaymentRoutes::install(httplib::Server &server, Store &store) {
    server.Get("/licenses", guarded([&store](const Req &req, Res &res) {
                   // The lock is held to the end of the handler, so the token check and the
                   // listing see the same state.
                   auto lock = store.lock();
                   const QString userId = store.authenticate(req, nowMs());
                   http::sendJson(
                       res, store.payments().licenses(userId, store.catalog(), store.baseUrl()));
               }));

    server.Post("/payments/qpay/create-invoice", guarded([&store](const Req &req, Res &res) {
                    auto lock = store.lock();
                    // Read once, so that the token check and the new invoice share one time.
                    const qint64 now = nowMs();
                    const QString userId = store.authenticate(req, now);
                    // The parsed body is a temporary that is gone after this statement; app
                    // remains usable because it refers to the catalogue.
                    const App &app = appFromBody(store, JsonBody::parse(req.body));
                    const QJsonObject invoice =
                        store.payments().createInvoice(userId, app, now, store.baseUrl());
                    store.save();
                    http::sendJson(res, invoice, 201);
                }));

    server.Get(
        R"(/payments/qpay/check/([^/]+))", guarded([&store](const Req &req, Res &res) {
            auto lock = store.lock();
            const qint64 now = nowMs();
            const QString userId = store.authenticate(req, now);
            const QJsonObject status =
                store.payments().checkInvoice(http::pathArg(req, 1), userId, now);
            // A check that still finds the invoice unpaid writes nothing; one that reports it paid
            // saves before the client hears of it.
            if (status.value(QStringLiteral("paid")).toBool()) // checks come every few seconds
                store.save();
            http::sendJson(res, status);
        }));

    // The QR image and the pay link are opened by image views and phones
    // without a token; the unguessable invoice id is what grants access.
    server.Get(R"(/payments/qpay/qr/([^/]+)\.png)", guarded([&store](const Req &req, Res &res) {
                   QString payUrl;
                   {
                       // The lock covers only the lookup and the link. It is released before the
                       // image is drawn, so that work does not hold up other requests.
                       auto lock = store.lock();
                       if (!store.payments().invoice(http::pathArg(req, 1)))
                           throw ApiError::notFound(QStringLiteral("Unknown invoice"));
                       payUrl = Payments::payUrl(http::pathArg(req, 1), store.baseUrl());
                   }
                   const QByteArray png = qrPng(payUrl);
                   res.set_header("Cache-Control", "no-store");
                   res.set_content(png.constData(), size_t(png.size()), "image/png");
               }));

    // Opening this link is the payment itself: a plain GET changes the state. The handler is not
    // wrapped in guarded(), since its reader is a person with a browser, who gets a page even when
    // the invoice is unknown.
    server.Get(R"(/payments/qpay/pay/([^/]+))", [&store](const Req &req, Res &res) {
        auto lock = store.lock();
        if (!store.payments().payInvoice(http::pathArg(req, 1), nowMs()))
            return sendPage(res, QStringLiteral("Нэхэмжлэх олдсонгүй"),
                            QStringLiteral("Unknown invoice."), 404);
        store.save();
        sendPage(res, QStringLiteral("Төлбөр төлөгдлөө"),
                 QStringLiteral("The QPay invoice is paid. Return to Dovrek."));
    });

    server.Post("/payments/stripe/create-intent", guarded([&store](const Req &req, Res &res) {
                    auto lock = store.lock();
                    const qint64 now = nowMs();
                    const QString userId = store.authenticate(req, now);
                    const App &app = appFromBody(store, JsonBody::parse(req.body));
                    // createIntent() reports through this flag whether it handed back an existing
                    // intent; the reply is then 200 instead of 201.
                    bool reused = false;
                    const QJsonObject intent =
                        store.payments().createIntent(userId, app, now, &reused);
                    store.save();
                    http::sendJson(res, intent, reused ? 200 : 201);
                }));

    // The card-payment service's client API under /card: form-encoded
    // requests with the publishable key as the bearer credential and the
    // intent's client secret, PaymentIntent objects and error objects in the
    // service's own shape. No user token is involved.
    const QString cardKey = store.options().cardKey;
    // The key and the presence of the secret are checked before the lock is taken, so a malformed
    // call is refused without waiting for the store.
    server.Get(R"(/card/v1/payment_intents/([^/]+))",
               cardGuarded([&store, cardKey](const Req &req, Res &res) {
                   requireCardKey(req, cardKey);
                   const QString secret = requiredForm(req, "client_secret");
                   auto lock = store.lock();
                   http::sendJson(res, store.payments().intent(http::pathArg(req, 1), secret,
                                                               store.baseUrl()));
               }));

    server.Post(
        R"(/card/v1/payment_intents/([^/]+)/confirm)",
        cardGuarded([&store, cardKey](const Req &req, Res &res) {
            requireCardKey(req, cardKey);
            // rfind() with position 0 tests for a prefix, so "application/x-www-form-urlencoded;
            // charset=UTF-8" passes. With another type httplib would not split the body into these
            // fields, and the errors below would name a missing parameter instead of the real
            // cause.
            if (req.get_header_value("Content-Type")
                    .rfind("application/x-www-form-urlencoded", 0) != 0)
                throw invalidRequest(400, QStringLiteral("parameter_missing"),
                                     QStringLiteral("Send the parameters form-encoded "
                                                    "(application/x-www-form-urlencoded)."));
            const QString secret = requiredForm(req, "client_secret");
            if (requiredForm(req, "payment_method_data[type]") != QLatin1String("card"))
                throw invalidRequest(400, QStringLiteral("parameter_invalid_string"),
                                     QStringLiteral("payment_method_data[type] must be card."));
            const QString number = requiredForm(req, "payment_method_data[card][number]");
            // Text that is not a number does not fail here. It only leaves the flag false and is
            // answered further down as a card error with status 402, while an empty field is a 400
            // at once.
            bool monthOk = false, yearOk = false;
            const int month =
                requiredForm(req, "payment_method_data[card][exp_month]").toInt(&monthOk);
            const int year =
                requiredForm(req, "payment_method_data[card][exp_year]").toInt(&yearOk);
            const QString cvc = requiredForm(req, "payment_method_data[card][cvc]");
            static const QRegularExpression kCvc(QStringLiteral("^[0-9]{3,4}$"));

            auto lock = store.lock();
            Payments &payments = store.payments();
            const QString id = http::pathArg(req, 1);
            // The intent and its secret are checked before the card is.
            payments.intent(id, secret, store.baseUrl());
            // The date is taken in UTC, so the result does not depend on the machine's time zone.
            const QDate today = QDateTime::fromMSecsSinceEpoch(nowMs(), Qt::UTC).date();
            QString code, message;
            // The first failing field decides the code. The month goes first because the year test
            // relies on it. A card is good through its last month: in June 2031, 6/2031 passes and
            // 5/2031 is refused under the year's code. The year needs four digits, as 31 is less
            // than 2031.
            if (!monthOk || month < 1 || month > 12) {
                code = QStringLiteral("invalid_expiry_month");
                message = QStringLiteral("Your card's expiration month is invalid.");
            } else if (!yearOk || year < today.year() ||
                       (year == today.year() && month < today.month())) {
                code = QStringLiteral("invalid_expiry_year");
                message = QStringLiteral("Your card's expiration year is invalid.");
            } else if (!kCvc.match(cvc).hasMatch()) {
                code = QStringLiteral("invalid_cvc");
                message = QStringLiteral("Your card's security code is invalid.");
            }
            // Errors found above and declines from confirm() leave by the same catch, which
            // rethrows the same object so that cardGuarded() can answer with its status and code.
            try {
                if (!code.isEmpty())
                    throw CardServiceError{402, QStringLiteral("card_error"), code, message};
                // Only the card number is passed on; the expiry date and security code have done
                // their part once they are checked above.
                const QJsonObject intent =
                    payments.confirm(id, secret, number, nowMs(), store.baseUrl());
                store.save();
                http::sendJson(res, intent);
            } catch (const CardServiceError &) {
                store.save(); // a decline is recorded on the intent
                throw;
            }
        }));

    server.Get(R"(/card/authenticate/([^/]+))", [&store](const Req &req, Res &res) {
        auto lock = store.lock();
        const QString id = http::pathArg(req, 1);
        // Points into the stored payments, so it is used only while the lock is held.
        const PaymentIntent *intent = store.payments().intentById(id);
        if (!intent)
            return sendPage(res, QStringLiteral("Төлбөр олдсонгүй"),
                            QStringLiteral("Unknown payment."), 404);
        // The forms are offered only while the intent waits for authentication; in any other state
        // the page answers 409.
        if (intent->status != QLatin1String("requires_action"))
            return sendPage(res, QStringLiteral("Баталгаажуулалт шаардлагагүй"),
                            QStringLiteral("This payment is not waiting for authentication."), 409);
        // The app may be gone from the catalogue; the page then shows an empty name and the
        // payment can still be completed.
        const App *app = store.catalog().find(intent->appId);
        const QString action = QStringLiteral("/card/authenticate/") + htmlEscape(id);
        // Both forms post to the same address and differ only in the hidden outcome field. The
        // amount becomes a double just for display: 1999 cents show as 19.99.
        http::sendHtml(
            res,
            http::page(
                QStringLiteral("Dovrek — card authentication"),
                QStringLiteral(
                    "<h1>Картын баталгаажуулалт</h1><p>Test bank authentication for %1: $%2.</p>"
                    "<form method=\"post\" action=\"%3\"><input type=\"hidden\" name=\"outcome\" "
                    "value=\"approve\"><button id=\"approve\" type=\"submit\">Complete "
                    "authentication</button></form>"
                    "<form method=\"post\" action=\"%3\"><input type=\"hidden\" name=\"outcome\" "
                    "value=\"fail\"><button class=\"danger\" type=\"submit\">Fail "
                    "authentication</button></form>")
                    .arg(htmlEscape(app ? app->info.name : QString()),
                         QString::number(double(intent->amountCents) / 100.0, 'f', 2), action)));
    });

    server.Post(R"(/card/authenticate/([^/]+))", [&store](const Req &req, Res &res) {
        auto lock = store.lock();
        // An absent field gives an empty string, which the check below refuses with 400, so a
        // missing outcome is not taken for a failed authentication.
        const std::string outcome = req.get_param_value("outcome");
        try {
            if (outcome != "approve" && outcome != "fail")
                throw ApiError::badRequest(QStringLiteral("outcome must be approve or fail"));
            // A failed authentication is an outcome to keep as well, so the state is saved for
            // both answers.
            store.payments().authenticate(http::pathArg(req, 1), outcome == "approve", nowMs());
            store.save();
            if (outcome == "approve")
                sendPage(res, QStringLiteral("Баталгаажлаа"),
                         QStringLiteral("Authentication complete. Return to Dovrek."));
            else
                sendPage(res, QStringLiteral("Баталгаажуулалт амжилтгүй"),
                         QStringLiteral("Authentication failed."));
        } catch (const ApiError &e) {
            // The handler is not wrapped in guarded(), so an ApiError is turned here into a page
            // with the same message and status.
            sendPage(res, QStringLiteral("Dovrek"), e.message(), e.status());
        }
    });
}

} // namespace dovrek::devserver
