/*
 * Serves the sign-in and token renewal routes on top of Accounts. The client starts a session,
 * opens the returned address in a browser and polls the status route; the browser page approves or
 * denies the session, and the next poll after an approval brings the tokens. Handlers take the
 * store's lock before touching accounts and hold it until the reply is built, since they use
 * pointers into the user list. Routes for the client are wrapped in guarded, while the browser
 * routes turn ApiError into an HTML page themselves.
 */
#include "AuthRoutes.h"

#include "ApiError.h"
#include "Clock.h"
#include "HttpUtil.h"
#include "JsonBody.h"
#include "Store.h"

#include <QJsonObject>

namespace dovrek::devserver {

namespace {

using http::guarded;
using http::htmlEscape;
using Req = httplib::Request;
using Res = httplib::Response;

QString userCard(const User &user, const QString &baseUrl) {
    // The three values go into one arg call, which fills the places in a single pass, so a name
    // that contains %3 is shown as typed.
    return QStringLiteral("<div class=\"user\"><img alt=\"\" src=\"%1\"><div><b>%2</b><br><span "
                          "class=\"muted\">%3</span></div></div>")
        .arg(htmlEscape(Accounts::avatarUrl(user, baseUrl)), htmlEscape(user.displayName),
             htmlEscape(user.email));
}

// The caller must hold the store's lock. The state is passed in so that a finished session gets a
// plain notice without buttons that could only fail.
QString approvalPage(Store &store, const QString &sessionId, Accounts::SessionState state) {
    if (state != Accounts::SessionState::Pending)
        return http::page(QStringLiteral("Dovrek"),
                          QStringLiteral("<h1>Энэ нэвтрэлт дууссан байна</h1>"
                                         "<p>This sign-in is no longer waiting for approval.</p>"));
    const QString action = QStringLiteral("/auth/approve/") + htmlEscape(sessionId);
    // The auto-approve user must be in the user list, as the pointer is used directly below. The
    // page offers this user first even when automatic approval is off.
    const User *main = store.accounts().user(store.autoApproveUserId());
    QString body =
        QStringLiteral("<h1>Dovrek-д нэвтрэх</h1><p>Google sign-in of the development backend. "
                       "Approve to sign the client in as the test user.</p>");
    body += userCard(*main, store.baseUrl());
    body += QStringLiteral("<form method=\"post\" action=\"%1\"><input type=\"hidden\" "
                           "name=\"userId\" value=\"%2\">"
                           "<button id=\"approve\" type=\"submit\">Approve</button></form>")
                .arg(action, htmlEscape(main->id));
    body += QStringLiteral("<p class=\"muted\">Or sign in as another test user:</p>");
    // Each user gets a separate form with a hidden id, so one click both picks the user and
    // approves. Bots cannot be chosen here, and the main user already has a button above.
    for (const User &u : store.accounts().users()) {
        if (u.bot || u.id == main->id)
            continue;
        body +=
            QStringLiteral("<form method=\"post\" action=\"%1\"><input type=\"hidden\" "
                           "name=\"userId\" value=\"%2\">"
                           "<button class=\"secondary\" type=\"submit\">%3 · %4</button></form>")
                .arg(action, htmlEscape(u.id), htmlEscape(u.displayName), htmlEscape(u.role));
    }
    body += QStringLiteral("<form method=\"post\" action=\"/auth/deny/%1\"><button "
                           "class=\"danger\" type=\"submit\">Deny</button></form>")
                .arg(htmlEscape(sessionId));
    return http::page(QStringLiteral("Dovrek — sign in"), body);
}

// Keeps the error's HTTP status but shows its text as a page, because a person in a browser reads
// it.
void sendPageError(Res &res, const ApiError &e) {
    http::sendHtml(res,
                   http::page(QStringLiteral("Dovrek"),
                              QStringLiteral("<h1>%1</h1>").arg(htmlEscape(e.message()))),
                   e.status());
}

} // namespace

void AuthRoutes::install(httplib::Server &server, Store &store) {
    server.Post("/auth/google/start", guarded([&store](const Req &, Res &res) {
                    auto lock = store.lock();
                    // With automatic approval on, the session is born approved: the first poll
                    // completes it, and the approval page, if opened at all, offers no buttons.
                    const auto autoUser = store.options().autoApprove
                                              ? std::optional(store.autoApproveUserId())
                                              : std::nullopt;
                    const QString id = store.accounts().startSignIn(nowMs(), autoUser);
                    // The client keeps the session id for polling, and the address is for the
                    // browser. Nothing is saved, as sessions live in memory only.
                    http::sendJson(res, QJsonObject{{QStringLiteral("sessionId"), id},
                                                    {QStringLiteral("authUrl"),
                                                     store.baseUrl() +
                                                         QStringLiteral("/auth/approve/") + id}});
                }));

    server.Get(
        R"(/auth/google/status/([^/]+))", guarded([&store](const Req &req, Res &res) {
            auto lock = store.lock();
            const QJsonObject reply =
                store.accounts().signInStatus(http::pathArg(req, 1), nowMs(), store.baseUrl());
            // Other replies create no tokens, so frequent polling does not cause a save each time.
            if (reply.value(QStringLiteral("status")).toString() == QLatin1String("complete"))
                store.save(); // the new tokens
            http::sendJson(res, reply);
        }));

    server.Get(R"(/auth/approve/([^/]+))", [&store](const Req &req, Res &res) {
        auto lock = store.lock();
        const QString id = http::pathArg(req, 1);
        // Asking for the state also applies the time limit, so a page opened too late shows the
        // finished notice.
        const auto state = store.accounts().sessionState(id, nowMs());
        if (!state)
            return sendPageError(res,
                                 ApiError::notFound(QStringLiteral("Unknown sign-in session")));
        http::sendHtml(res, approvalPage(store, id, *state));
    });

    server.Post(R"(/auth/approve/([^/]+))", [&store](const Req &req, Res &res) {
        auto lock = store.lock();
        // This route is not wrapped in guarded, so an unknown session or user and a session
        // already settled are caught here.
        try {
            const QString userId = QString::fromStdString(req.get_param_value("userId"));
            store.accounts().approve(http::pathArg(req, 1), userId, nowMs());
            // Not null: approve has thrown if the user is unknown, and the lock has been held
            // since.
            const User *u = store.accounts().user(userId);
            http::sendHtml(res,
                           http::page(QStringLiteral("Dovrek"),
                                      QStringLiteral("<h1>Нэвтрэлт зөвшөөрөгдлөө</h1>%1<p>Signed "
                                                     "in. You can close this window and "
                                                     "return to Dovrek.</p>")
                                          .arg(userCard(*u, store.baseUrl()))));
        } catch (const ApiError &e) {
            sendPageError(res, e);
        }
    });

    // The waiting client is not told directly; its next poll gets the status "failed".
    server.Post(R"(/auth/deny/([^/]+))", [&store](const Req &req, Res &res) {
        auto lock = store.lock();
        try {
            store.accounts().deny(http::pathArg(req, 1), nowMs());
            http::sendHtml(
                res,
                http::page(QStringLiteral("Dovrek"),
                           QStringLiteral(
                               "<h1>Нэвтрэлт цуцлагдлаа</h1><p>The sign-in was declined.</p>")));
        } catch (const ApiError &e) {
            sendPageError(res, e);
        }
    });

    server.Post(
        "/auth/refresh", guarded([&store](const Req &req, Res &res) {
            // The body is parsed before the lock is taken, so a malformed request ends without
            // making other requests wait.
            const QString token =
                JsonBody::parse(req.body).requiredString(QStringLiteral("refreshToken"), 512);
            auto lock = store.lock();
            const TokenPair pair = store.accounts().refresh(token, nowMs());
            // Renewal has replaced both tokens. Without a save, a restart could bring back the old
            // hashes and refuse the pair the client now holds. When refresh throws, this is
            // skipped.
            store.save();
            http::sendJson(res, QJsonObject{{QStringLiteral("accessToken"), pair.accessToken},
                                            {QStringLiteral("refreshToken"), pair.refreshToken}});
        }));
}

} // namespace dovrek::devserver
