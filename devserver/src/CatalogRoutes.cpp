/*
 * Answers the catalogue, review, download and client version requests by reading the query or
 * body, calling the Store's parts and sending JSON. Each handler takes the Store's lock first and
 * holds it until the answer is built, because the apps it works on are references into shared
 * state. Apart from the client version, each request is authenticated before anything else is read
 * from it. Errors are thrown as ApiError inside the guarded() wrapper, and the two handlers that
 * change state save it before they answer.
 */
#include "CatalogRoutes.h"

#include "ApiError.h"
#include "Clock.h"
#include "HttpUtil.h"
#include "JsonBody.h"
#include "Store.h"

#include <QUrl>

namespace dovrek::devserver {

namespace {

using http::guarded;
using Req = httplib::Request;
using Res = httplib::Response;

// Returns the fallback only when the parameter is absent. Text that isn't a number, or a number
// out of range, is refused rather than clamped: with a range of 1 to 100, both "abc" and "0"
// throw. The fallback itself isn't checked against the range.
int intParam(const Req &req, const char *name, int fallback, int min, int max) {
    const auto text = http::queryParam(req, name);
    if (!text)
        return fallback;
    bool ok = false;
    const int value = text->toInt(&ok);
    if (!ok || value < min || value > max)
        throw ApiError::badRequest(QStringLiteral("\"%1\" must be a whole number from %2 to %3")
                                       .arg(QLatin1String(name))
                                       .arg(min)
                                       .arg(max));
    return value;
}

// Turns a missing app into a not-found error, so callers can use the result without a null check.
// The reference leads into the catalogue and must not be kept after the lock is released.
App &findApp(Store &store, const QString &slugOrId) {
    App *app = store.catalog().find(slugOrId);
    if (!app)
        throw ApiError::notFound(QStringLiteral("No app with this slug or id"));
    return *app;
}

} // namespace

// The handlers capture the store by reference, so it has to outlive the server.
void CatalogRoutes::install(httplib::Server &server, Store &store) {
    server.Get("/apps", guarded([&store](const Req &req, Res &res) {
                   auto lock = store.lock();
                   store.authenticate(req, nowMs());
                   Catalog::Query query;
                   query.category = http::queryParam(req, "category");
                   query.search = http::queryParam(req, "search").value_or(QString());
                   query.sort = http::queryParam(req, "sort").value_or(QStringLiteral("createdAt"));
                   // Checked here because list() would quietly sort an unknown name by creation
                   // date.
                   if (!Catalog::kSorts.contains(query.sort))
                       throw ApiError::badRequest(
                           QStringLiteral("\"sort\" must be one of: %1")
                               .arg(Catalog::kSorts.join(QStringLiteral(", "))));
                   // The lower bounds of 1 are what list() needs for its offset. The upper bounds
                   // keep the largest offset at 99,999 * 100 = 9,999,900.
                   query.page = intParam(req, "page", 1, 1, 100'000);
                   query.limit = intParam(req, "limit", 20, 1, 100);
                   http::sendJson(res, store.catalog().list(query, store.baseUrl()));
               }));

    // Has to be registered before the single app route. The server takes the first pattern that
    // matches, and the one below would treat "featured" as a slug.
    server.Get("/apps/featured", guarded([&store](const Req &req, Res &res) {
                   auto lock = store.lock();
                   store.authenticate(req, nowMs());
                   http::sendJson(res, store.catalog().featured(store.baseUrl()));
               }));

    // The group stops at a slash, so "/apps/x/reviews" doesn't match here and goes on to the
    // reviews route.
    server.Get(R"(/apps/([^/]+))", guarded([&store](const Req &req, Res &res) {
                   auto lock = store.lock();
                   store.authenticate(req, nowMs());
                   http::sendJson(res, store.catalog().appJson(
                                           findApp(store, http::pathArg(req, 1)), store.baseUrl()));
               }));

    server.Get(R"(/apps/([^/]+)/reviews)", guarded([&store](const Req &req, Res &res) {
                   auto lock = store.lock();
                   store.authenticate(req, nowMs());
                   const App &app = findApp(store, http::pathArg(req, 1));
                   http::sendJson(res,
                                  store.catalog().reviews(app, store.accounts(), store.baseUrl()));
               }));

    server.Post(R"(/apps/([^/]+)/reviews)", guarded([&store](const Req &req, Res &res) {
                    auto lock = store.lock();
                    // One reading of the clock serves both the token check and the review's
                    // creation time.
                    const qint64 now = nowMs();
                    const QString userId = store.authenticate(req, now);
                    const App &app = findApp(store, http::pathArg(req, 1));
                    const JsonBody body = JsonBody::parse(req.body);
                    // The same 1 to 5 range that Catalog::restore() accepts. A rating outside it
                    // would be lost on the next load.
                    const int rating = int(body.requiredInteger(QStringLiteral("rating"), 1, 5));
                    const QString comment =
                        body.optionalString(QStringLiteral("comment"), 2000).value_or(QString());
                    const QJsonObject review = store.catalog().addReview(
                        app, userId, rating, comment, now, store.accounts(), store.baseUrl());
                    store.save();
                    http::sendJson(res, review, 201);
                }));

    // Hands out the address of an installer along with the size and checksum to verify it by. The
    // app is taken as non-const because its install count changes.
    server.Get(R"(/downloads/([^/]+)/url)", guarded([&store](const Req &req, Res &res) {
                   auto lock = store.lock();
                   const QString userId = store.authenticate(req, nowMs());
                   App &app = findApp(store, http::pathArg(req, 1));
                   // A free app needs only a signed-in user, while a priced one needs a licence.
                   // The check comes before the count is raised, so a refused request leaves the
                   // count alone.
                   if (app.info.priceUsd > 0 && !store.payments().owns(userId, app.info.id))
                       throw ApiError::forbidden(
                           QStringLiteral("Buy this app first: you hold no licence for it"));
                   // Counts addresses handed out, not finished downloads, so asking twice adds
                   // two.
                   ++app.info.installCount;
                   store.save();
                   // The path uses the app's id even if the request named its slug. The file name
                   // is percent-encoded, so a space in it becomes %20 and the address stays valid.
                   const QString url =
                       store.baseUrl() + QStringLiteral("/files/installers/") + app.info.id +
                       QLatin1Char('/') +
                       QString::fromLatin1(QUrl::toPercentEncoding(app.installer.fileName));
                   http::sendJson(
                       res, QJsonObject{{QStringLiteral("url"), url},
                                        {QStringLiteral("filename"), app.installer.fileName},
                                        {QStringLiteral("size"), app.installer.size},
                                        {QStringLiteral("checksumSha256"), app.installer.sha256}});
               }));

    // Open to signed-out clients too: a forced update must reach a client
    // whatever its sign-in state.
    server.Get("/client/version", guarded([&store](const Req &, Res &res) {
                   // The lock is needed even without a sign-in, since a control request can change
                   // the release while this answer is being built.
                   auto lock = store.lock();
                   const Store::ClientRelease &release = store.clientRelease();
                   const QString url =
                       store.baseUrl() + QStringLiteral("/files/client/") +
                       QString::fromLatin1(QUrl::toPercentEncoding(release.installer.fileName));
                   http::sendJson(
                       res,
                       QJsonObject{{QStringLiteral("version"), release.version},
                                   {QStringLiteral("forceUpdate"), release.forceUpdate},
                                   {QStringLiteral("downloadUrl"), url},
                                   {QStringLiteral("changelog"), release.changelog},
                                   {QStringLiteral("size"), release.installer.size},
                                   {QStringLiteral("checksumSha256"), release.installer.sha256}});
               }));
}

} // namespace dovrek::devserver
