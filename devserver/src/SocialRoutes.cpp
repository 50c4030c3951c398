/*
 * Turns HTTP requests about friends and messages into calls on the store's Social object. Each
 * handler follows the same path: take the store lock, authenticate, read its input, call Social,
 * and answer in JSON with the lock still held. The POST and DELETE handlers save the state before
 * they answer, while the message poll saves only if Social reports a change. The handlers keep a
 * reference to the store, so it must outlive the server.
 */
#include "SocialRoutes.h"

#include "ApiError.h"
#include "Clock.h"
#include "HttpUtil.h"
#include "JsonBody.h"
#include "Store.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTimeZone>

namespace dovrek::devserver {

namespace {

using http::guarded;
using Req = httplib::Request;
using Res = httplib::Response;

} // namespace

// Worked example: "2024-05-01T10:00:00.5+08:00" is read as 10:00:00, pinned to an offset of 28800
// seconds (02:00:00 UTC), turned into milliseconds, multiplied by 1000, and given 500000
// microseconds for the fraction.
std::optional<qint64> SocialRoutes::parseSince(const QString &text) {
    // Group 1 is the date and time, group 2 the fraction digits without the dot, and group 3 the
    // zone. Groups 2 and 3 are optional and come back empty when absent.
    static const QRegularExpression kIso(QStringLiteral(
        R"(^(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2})(?:\.(\d{1,9}))?(Z|[+-]\d{2}:?\d{2})?$)"));
    const auto m = kIso.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    QDateTime time = QDateTime::fromString(m.captured(1), QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    // The pattern checks only the shape, so a month 13 or an hour 25 gets this far and is refused
    // here.
    if (!time.isValid())
        return std::nullopt;
    const QString zone = m.captured(3);
    if (zone == QLatin1String("Z")) {
        // setTimeZone keeps the clock reading and changes only the zone it is read in, so 10:00
        // becomes 10:00 UTC and is not converted from local time.
        time.setTimeZone(QTimeZone::utc());
    } else if (!zone.isEmpty()) {
        QString digits = zone.mid(1);
        digits.remove(QLatin1Char(':'));
        // With the sign and colon gone the offset is four digits, hours then minutes: "+05:30"
        // gives "0530" and (5 * 60 + 30) * 60 = 19800 seconds.
        const int seconds = (digits.left(2).toInt() * 60 + digits.mid(2).toInt()) * 60;
        time.setTimeZone(QTimeZone(zone.startsWith(QLatin1Char('-')) ? -seconds : seconds));
    }
    // Padding on the right and cutting to six digits gives microseconds: "5" becomes 500000, a
    // missing fraction 0, and "123456789" is cut to 123456 without rounding.
    const QString fraction = (m.captured(2) + QStringLiteral("000000")).left(6);
    return time.toMSecsSinceEpoch() * 1000 + fraction.toLongLong();
}

void SocialRoutes::install(httplib::Server &server, Store &store) {
    server.Get("/friends", guarded([&store](const Req &req, Res &res) {
                   // The lock comes before authenticate because that call also delivers due
                   // replies and so changes the social state.
                   auto lock = store.lock();
                   const qint64 now = nowMs();
                   const QString userId = store.authenticate(req, now);
                   http::sendJson(
                       res, store.social().friends(userId, store.accounts(), now, store.baseUrl()));
               }));

    server.Get("/friends/requests", guarded([&store](const Req &req, Res &res) {
                   auto lock = store.lock();
                   const QString userId = store.authenticate(req, nowMs());
                   http::sendJson(res, store.social().incomingRequests(userId, store.accounts(),
                                                                       store.baseUrl()));
               }));

    server.Post(R"(/friends/request/([^/]+))", guarded([&store](const Req &req, Res &res) {
                    auto lock = store.lock();
                    const qint64 now = nowMs();
                    const QString userId = store.authenticate(req, now);
                    // One clock reading serves both the sign-in check and the new request. An
                    // exception from sendRequest skips the save and the 201 below.
                    const QJsonObject result = store.social().sendRequest(
                        userId, http::pathArg(req, 1), now, store.accounts());
                    store.save();
                    http::sendJson(res, result, 201);
                }));

    server.Post(R"(/friends/accept/([^/]+))", guarded([&store](const Req &req, Res &res) {
                    auto lock = store.lock();
                    const QString userId = store.authenticate(req, nowMs());
                    // Here the path value comes first and the signed-in user second, the reverse
                    // of sendRequest. Both are strings, so the compiler would not notice a swap.
                    store.social().accept(http::pathArg(req, 1), userId);
                    store.save();
                    http::sendJson(
                        res, QJsonObject{{QStringLiteral("status"), QStringLiteral("accepted")}});
                }));

    server.Post(R"(/friends/decline/([^/]+))", guarded([&store](const Req &req, Res &res) {
                    auto lock = store.lock();
                    const QString userId = store.authenticate(req, nowMs());
                    store.social().decline(http::pathArg(req, 1), userId);
                    store.save();
                    http::sendJson(
                        res, QJsonObject{{QStringLiteral("status"), QStringLiteral("declined")}});
                }));

    // Shares the /friends prefix with the GET routes without clashing, since httplib keeps its
    // handlers by method. The pattern takes exactly one non-empty path segment.
    server.Delete(
        R"(/friends/([^/]+))", guarded([&store](const Req &req, Res &res) {
            auto lock = store.lock();
            const QString userId = store.authenticate(req, nowMs());
            store.social().remove(http::pathArg(req, 1), userId);
            store.save();
            http::sendJson(res, QJsonObject{{QStringLiteral("status"), QStringLiteral("removed")}});
        }));

    server.Get(
        "/users/search", guarded([&store](const Req &req, Res &res) {
            auto lock = store.lock();
            const qint64 now = nowMs();
            const QString userId = store.authenticate(req, now);
            // A missing "q" is treated as an empty search, not as an error. The limit below counts
            // UTF-16 units, and exactly 200 still pass.
            const QString q = http::queryParam(req, "q").value_or(QString());
            if (q.size() > 200)
                throw ApiError::badRequest(QStringLiteral("\"q\" is longer than 200 characters"));
            http::sendJson(
                res, store.social().search(userId, q, store.accounts(), now, store.baseUrl()));
        }));

    server.Get(R"(/messages/([^/]+))", guarded([&store](const Req &req, Res &res) {
                   auto lock = store.lock();
                   const QString userId = store.authenticate(req, nowMs());
                   const QString peerId = http::pathArg(req, 1);
                   if (!store.accounts().user(peerId))
                       throw ApiError::notFound(QStringLiteral("Unknown user"));
                   // An absent "since" stays nullopt and is handed to conversation that way. One
                   // that is present but unreadable is answered with an error, so a client's
                   // mistake is not mistaken for a request without a start time.
                   std::optional<qint64> since;
                   if (const auto text = http::queryParam(req, "since")) {
                       since = parseSince(*text);
                       if (!since)
                           throw ApiError::badRequest(
                               QStringLiteral("\"since\" must be an ISO 8601 time"));
                   }
                   const QJsonArray messages = store.social().conversation(userId, peerId, since);
                   // A save rewrites the entire state file, so a poll that changed nothing skips
                   // it. The test is needed even in a GET, because authenticate may just have
                   // delivered replies that are not on disk yet.
                   if (store.social().takeChanges()) // polls come every few seconds
                       store.save();
                   http::sendJson(res, messages);
               }));

    server.Post("/messages/send", guarded([&store](const Req &req, Res &res) {
                    auto lock = store.lock();
                    const qint64 now = nowMs();
                    const QString userId = store.authenticate(req, now);
                    const JsonBody body = JsonBody::parse(req.body);
                    const QString receiverId =
                        body.requiredString(QStringLiteral("receiverId"), 200);
                    const QString text = body.requiredString(QStringLiteral("text"), 4000);
                    const QJsonObject message =
                        store.social().send(userId, receiverId, text, now, store.accounts());
                    // Saving before answering means the client hears 201 only after the write was
                    // tried. A failed write is logged by save and does not change the answer.
                    store.save();
                    http::sendJson(res, message, 201);
                }));
}

} // namespace dovrek::devserver
