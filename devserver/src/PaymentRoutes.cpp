#include "PaymentRoutes.h"

#include "ApiError.h"
#include "Clock.h"
#include "HttpUtil.h"
#include "JsonBody.h"
#include "QrImage.h"
#include "Store.h"

namespace dovrek::devserver {

namespace {

using http::guarded;
using http::htmlEscape;
using Req = httplib::Request;
using Res = httplib::Response;

const App &appFromBody(Store &store, const JsonBody &body) {
    const QString appId = body.requiredString(QStringLiteral("appId"), 200);
    const App *app = store.catalog().find(appId);
    if (!app || app->info.id != appId)
        throw ApiError::notFound(QStringLiteral("No app with this id"));
    return *app;
}

void sendPage(Res &res, const QString &heading, const QString &text, int status = 200) {
    http::sendHtml(
        res,
        http::page(
            QStringLiteral("Dovrek"),
            QStringLiteral("<h1>%1</h1><p>%2</p>").arg(htmlEscape(heading), htmlEscape(text))),
        status);
}

QString clientSecretOf(const Req &req) {
    if (const auto secret = http::queryParam(req, "client_secret"))
        return *secret;
    return http::queryParam(req, "clientSecret").value_or(QString());
}

} // namespace

void PaymentRoutes::install(httplib::Server &server, Store &store) {
    server.Get("/licenses", guarded([&store](const Req &req, Res &res) {
                   auto lock = store.lock();
                   const QString userId = store.authenticate(req, nowMs());
                   http::sendJson(
                       res, store.payments().licenses(userId, store.catalog(), store.baseUrl()));
               }));

    server.Post("/payments/qpay/create-invoice", guarded([&store](const Req &req, Res &res) {
                    auto lock = store.lock();
                    const qint64 now = nowMs();
                    const QString userId = store.authenticate(req, now);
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
            if (status.value(QStringLiteral("paid")).toBool()) // checks come every few seconds
                store.save();
            http::sendJson(res, status);
        }));

    // The QR image and the pay link are opened by image views and phones
    // without a token; the unguessable invoice id is what grants access.
    server.Get(R"(/payments/qpay/qr/([^/]+)\.png)", guarded([&store](const Req &req, Res &res) {
                   QString payUrl;
                   {
                       auto lock = store.lock();
                       if (!store.payments().invoice(http::pathArg(req, 1)))
                           throw ApiError::notFound(QStringLiteral("Unknown invoice"));
                       payUrl = Payments::payUrl(http::pathArg(req, 1), store.baseUrl());
                   }
                   const QByteArray png = qrPng(payUrl);
                   res.set_header("Cache-Control", "no-store");
                   res.set_content(png.constData(), size_t(png.size()), "image/png");
               }));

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
                    const QJsonObject intent = store.payments().createIntent(userId, app, now);
                    store.save();
                    http::sendJson(res, intent, 201);
                }));

    // The card-payment service. Its calls carry the intent's client secret,
    // which is what a card layer holds; no user token is involved.
    server.Get(R"(/card/v1/payment_intents/([^/]+))", guarded([&store](const Req &req, Res &res) {
                   auto lock = store.lock();
                   http::sendJson(res,
                                  store.payments().intent(http::pathArg(req, 1),
                                                          clientSecretOf(req), store.baseUrl()));
               }));

    server.Post(R"(/card/v1/payment_intents/([^/]+)/confirm)",
                guarded([&store](const Req &req, Res &res) {
                    const JsonBody body = JsonBody::parse(req.body);
                    const QString secret = body.requiredString(QStringLiteral("clientSecret"), 200);
                    const QJsonValue card = body.object().value(QStringLiteral("card"));
                    if (!card.isObject())
                        throw ApiError::badRequest(
                            QStringLiteral("\"card\" is required and must be an object"));
                    const JsonBody cardBody(card.toObject());
                    const QString number = cardBody.requiredString(QStringLiteral("number"), 40);
                    cardBody.optionalInteger(QStringLiteral("expMonth"), 1, 12);
                    cardBody.optionalInteger(QStringLiteral("expYear"), 2000, 2200);
                    cardBody.optionalString(QStringLiteral("cvc"), 4);
                    auto lock = store.lock();
                    try {
                        const QJsonObject intent = store.payments().confirm(
                            http::pathArg(req, 1), secret, number, nowMs(), store.baseUrl());
                        store.save();
                        http::sendJson(res, intent);
                    } catch (const ApiError &) {
                        store.save(); // a decline is recorded on the intent
                        throw;
                    }
                }));

    server.Get(R"(/card/authenticate/([^/]+))", [&store](const Req &req, Res &res) {
        auto lock = store.lock();
        const QString id = http::pathArg(req, 1);
        const PaymentIntent *intent = store.payments().intentById(id);
        if (!intent)
            return sendPage(res, QStringLiteral("Төлбөр олдсонгүй"),
                            QStringLiteral("Unknown payment."), 404);
        if (intent->status != QLatin1String("requires_action"))
            return sendPage(res, QStringLiteral("Баталгаажуулалт шаардлагагүй"),
                            QStringLiteral("This payment is not waiting for authentication."), 409);
        const App *app = store.catalog().find(intent->appId);
        const QString action = QStringLiteral("/card/authenticate/") + htmlEscape(id);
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
        const std::string outcome = req.get_param_value("outcome");
        try {
            if (outcome != "approve" && outcome != "fail")
                throw ApiError::badRequest(QStringLiteral("outcome must be approve or fail"));
            store.payments().authenticate(http::pathArg(req, 1), outcome == "approve", nowMs());
            store.save();
            if (outcome == "approve")
                sendPage(res, QStringLiteral("Баталгаажлаа"),
                         QStringLiteral("Authentication complete. Return to Dovrek."));
            else
                sendPage(res, QStringLiteral("Баталгаажуулалт амжилтгүй"),
                         QStringLiteral("Authentication failed."));
        } catch (const ApiError &e) {
            sendPage(res, QStringLiteral("Dovrek"), e.message(), e.status());
        }
    });
}

} // namespace dovrek::devserver
