/*
 * Registers the routes under /control, through which a local caller lists users, issues or expires
 * tokens, makes renewals or paths fail, pays invoices, changes versions and acts as one user
 * towards another. Each route is a small lambda passed to control(), which checks the caller,
 * parses the body, takes the store's lock, runs the lambda, saves and sends what it returned. The
 * lambdas therefore call the Store's accounts, catalogue, payments and social parts directly,
 * without locking or saving themselves. Bad input leaves a lambda as an ApiError, which skips the
 * save and the normal reply.
 */
#include "ControlRoutes.h"

#include "ApiError.h"
#include "Clock.h"
#include "HttpUtil.h"
#include "JsonBody.h"
#include "Store.h"

#include <QJsonArray>

namespace dovrek::devserver {

namespace {

using Req = httplib::Request;
using Res = httplib::Response;

// Looks a user up by the id or e-mail found in the body under `key`. The result is a reference
// into the Accounts' own user list, so use it only while the store's lock is held. The 404 text
// names the field, not the value sent, which tells fromUserId and toUserId apart.
const User &userFrom(Store &store, const JsonBody &body, const QString &key) {
    const User *u = store.accounts().findByIdOrEmail(body.requiredString(key, 200));
    if (!u)
        throw ApiError::notFound(QStringLiteral("\"%1\": no user with this id or e-mail").arg(key));
    return *u;
}

// Every control handler: loopback callers only, a JSON body, the state
// locked and saved afterwards.
http::Handler control(Store &store,
                      std::function<QJsonValue(const Req &, const JsonBody &)> handler) {
    return http::guarded([&store, handler = std::move(handler)](const Req &req, Res &res) {
        if (!http::isLoopback(req.remote_addr))
            throw ApiError::forbidden(
                QStringLiteral("The control interface answers loopback callers only"));
        const JsonBody body = JsonBody::parse(req.body, true);
        // Taken after parsing, so a malformed body is refused without waiting for the lock. It is
        // held until the reply has been written, because handlers work with references and
        // pointers into the store.
        auto lock = store.lock();
        const QJsonValue result = handler(req, body);
        // Not reached when the handler throws, so a handler should finish its checks before it
        // changes anything: an earlier change would stay in memory without being saved here.
        store.save();
        http::sendJson(res, result);
    });
}

const QJsonObject kDone{{QStringLiteral("status"), QStringLiteral("ok")}};

} // namespace

// The handlers keep a reference to `store`, so it must outlive the server's use of them.
void ControlRoutes::install(httplib::Server &server, Store &store) {
    server.Get("/control/users", control(store, [&store](const Req &, const JsonBody &) {
                   QJsonArray users;
                   for (const User &u : store.accounts().users())
                       users.append(QJsonObject{{QStringLiteral("id"), u.id},
                                                {QStringLiteral("email"), u.email},
                                                {QStringLiteral("displayName"), u.displayName},
                                                {QStringLiteral("role"), u.role},
                                                {QStringLiteral("bot"), u.bot}});
                   return QJsonValue(users);
               }));

    server.Post("/control/tokens", control(store, [&store](const Req &, const JsonBody &body) {
                    const User &u = userFrom(store, body, QStringLiteral("userId"));
                    const TokenPair pair = store.accounts().issue(u.id, nowMs());
                    return QJsonValue(QJsonObject{
                        {QStringLiteral("user"), Accounts::userJson(u, store.baseUrl())},
                        {QStringLiteral("accessToken"), pair.accessToken},
                        {QStringLiteral("refreshToken"), pair.refreshToken}});
                }));

    server.Post("/control/tokens/expire",
                control(store, [&store](const Req &, const JsonBody &body) {
                    // Stays empty when the body has no userId; an unknown user ends in a 404
                    // instead, so a mistyped id is never treated as if none had been given.
                    std::optional<QString> userId;
                    if (body.has(QStringLiteral("userId")))
                        userId = userFrom(store, body, QStringLiteral("userId")).id;
                    store.accounts().expireAccessTokens(userId);
                    if (body.optionalBool(QStringLiteral("refresh")).value_or(false))
                        store.accounts().revokeRefreshTokens(userId);
                    return QJsonValue(kDone);
                }));

    server.Post(
        "/control/refresh-failure", control(store, [&store](const Req &, const JsonBody &body) {
            const int status = int(body.requiredInteger(QStringLiteral("status"), 0, 599));
            // The range check above still lets 1 to 399 through, and this refuses them: 200 gives
            // a 400 reply, while 0 and 503 pass.
            if (status != 0 && status < 400)
                throw ApiError::badRequest(
                    QStringLiteral("\"status\" is 0 (normal renewals) or an error status"));
            // Without a count, -1 is passed, which makes all further renewals fail until a status
            // of 0 is sent.
            store.accounts().setRefreshFault(
                status,
                int(body.optionalInteger(QStringLiteral("count"), -1, 1'000'000).value_or(-1)));
            return QJsonValue(kDone);
        }));

    server.Post("/control/path-failure",
                control(store, [&store](const Req &, const JsonBody &body) {
                    const int status = int(body.requiredInteger(QStringLiteral("status"), 0, 599));
                    if (status != 0 && status < 400)
                        throw ApiError::badRequest(
                            QStringLiteral("\"status\" is 0 (answer again) or an error status"));
                    const qint64 seconds =
                        body.optionalInteger(QStringLiteral("seconds"), 1, 86'400).value_or(86'400);
                    // The fault is stored with an end time in milliseconds, not a duration: 30
                    // seconds becomes now + 30000. Without "seconds" it is set for a day.
                    store.setPathFault(body.requiredString(QStringLiteral("path"), 500), status,
                                       nowMs() + seconds * 1000);
                    return QJsonValue(kDone);
                }));

    server.Post(R"(/control/invoices/([^/]+)/pay)",
                control(store, [&store](const Req &req, const JsonBody &) {
                    // Argument 1 is the part of the path captured by the route's pattern, which
                    // cannot contain a slash. A false result becomes the 404.
                    if (!store.payments().payInvoice(http::pathArg(req, 1), nowMs()))
                        throw ApiError::notFound(QStringLiteral("Unknown invoice"));
                    return QJsonValue(kDone);
                }));

    server.Post(
        R"(/control/apps/([^/]+)/version)",
        control(store, [&store](const Req &req, const JsonBody &body) {
            App *app = store.catalog().find(http::pathArg(req, 1));
            if (!app)
                throw ApiError::notFound(QStringLiteral("No app with this slug or id"));
            const QString version = body.requiredString(QStringLiteral("version"), 64).trimmed();
            // Checked after trimming, so a version made only of spaces is refused too.
            if (version.isEmpty())
                throw ApiError::badRequest(QStringLiteral("\"version\" must not be empty"));
            store.setAppVersion(*app, version,
                                body.optionalBool(QStringLiteral("tampered")).value_or(false));
            // Built after the change, from the same app entry, which the lock still protects.
            return QJsonValue(store.catalog().appJson(*app, store.baseUrl()));
        }));

    server.Post(
        "/control/client-version", control(store, [&store](const Req &, const JsonBody &body) {
            const QString version = body.requiredString(QStringLiteral("version"), 64).trimmed();
            if (version.isEmpty())
                throw ApiError::badRequest(QStringLiteral("\"version\" must not be empty"));
            store.setClientRelease(
                version, body.optionalBool(QStringLiteral("forceUpdate")).value_or(false),
                body.optionalString(QStringLiteral("changelog")).value_or(QString()));
            return QJsonValue(kDone);
        }));

    server.Post("/control/friend-requests",
                control(store, [&store](const Req &, const JsonBody &body) {
                    // The sender comes from the body, not from a bearer token, so a script can act
                    // as any user without signing in. Both users are resolved before the request
                    // is made, so an unknown one leaves nothing half done.
                    const User &from = userFrom(store, body, QStringLiteral("fromUserId"));
                    const User &to = userFrom(store, body, QStringLiteral("toUserId"));
                    return QJsonValue(
                        store.social().sendRequest(from.id, to.id, nowMs(), store.accounts()));
                }));

    server.Post("/control/messages", control(store, [&store](const Req &, const JsonBody &body) {
                    const User &from = userFrom(store, body, QStringLiteral("fromUserId"));
                    const User &to = userFrom(store, body, QStringLiteral("toUserId"));
                    const QString text = body.requiredString(QStringLiteral("text"), 4000);
                    // Returns what the social part answers, so the caller gets its result rather
                    // than the plain "ok" status.
                    return QJsonValue(
                        store.social().send(from.id, to.id, text, nowMs(), store.accounts()));
                }));
}

} // namespace dovrek::devserver
