/*
 * Holds what the routes share: sending JSON and HTML, turning exceptions into answers, reading
 * tokens and parameters, and masking paths. guarded() wraps a handler so that it can throw at any
 * depth; runGuarded() catches the exception and answers through sendError(), which builds on
 * sendJson(). Nothing here keeps state between requests except constants made on first use.
 */
#include "HttpUtil.h"

#include "ApiError.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <cstdio>

namespace dovrek::devserver::http {

// A QJsonDocument holds an array or an object only. Any other value, such as a bare string or
// null, goes out as {}.
void sendJson(httplib::Response &res, const QJsonValue &body, int status) {
    QByteArray bytes;
    if (body.isArray())
        bytes = QJsonDocument(body.toArray()).toJson(QJsonDocument::Compact);
    else
        bytes = QJsonDocument(body.toObject()).toJson(QJsonDocument::Compact);
    res.status = status;
    res.set_content(bytes.constData(), size_t(bytes.size()), "application/json; charset=utf-8");
}

// Every JSON error has this shape, an object with one "message" text.
void sendError(httplib::Response &res, int status, const QString &message) {
    sendJson(res, QJsonObject{{QStringLiteral("message"), message}}, status);
}

void sendHtml(httplib::Response &res, const QString &html, int status) {
    res.status = status;
    res.set_header("Cache-Control", "no-store");
    res.set_content(html.toStdString(), "text/html; charset=utf-8");
}

namespace {

// An ApiError is an expected refusal and answers with its own status. Other standard exceptions
// count as internal faults: they give 500 and are also written to stderr. A status or body set
// before the throw is replaced.
template <typename Call> void runGuarded(httplib::Response &res, Call &&call) {
    try {
        call();
    } catch (const ApiError &e) {
        sendError(res, e.status(), e.message());
    } catch (const std::exception &e) {
        std::fprintf(stderr, "devserver: request failed: %s\n", e.what());
        sendError(res, 500, QStringLiteral("Internal error: %1").arg(QString::fromUtf8(e.what())));
    }
}

} // namespace

Handler guarded(Handler handler) {
    // The wrapped handler moves into the returned closure and lives as long as the route. The
    // number of parameters of the lambda passed in decides which overload of guarded() is chosen.
    return [handler = std::move(handler)](const httplib::Request &req, httplib::Response &res) {
        runGuarded(res, [&] { handler(req, res); });
    };
}

ReaderHandler guarded(ReaderHandler handler) {
    return [handler = std::move(handler)](const httplib::Request &req, httplib::Response &res,
                                          const httplib::ContentReader &reader) {
        runGuarded(res, [&] { handler(req, res, reader); });
    };
}

// The scheme matches in any letter case and extra spaces are dropped: "bearer   abc " gives "abc".
// A missing header, another scheme or the bare word "Bearer" gives no token.
std::optional<QString> bearerToken(const httplib::Request &req) {
    const QString header = QString::fromStdString(req.get_header_value("Authorization")).trimmed();
    static const QString kPrefix = QStringLiteral("Bearer ");
    if (!header.startsWith(kPrefix, Qt::CaseInsensitive))
        return std::nullopt;
    const QString token = header.mid(kPrefix.size()).trimmed();
    if (token.isEmpty())
        return std::nullopt;
    return token;
}

// Group 0 is the whole path and the pattern's own groups count from 1. It works only for routes
// registered with a regular expression, as others fill no matches.
QString pathArg(const httplib::Request &req, int index) {
    return QString::fromStdString(req.matches[index].str());
}

// A parameter given without a value is present and empty: "?q=" gives an empty string, a missing q
// gives nullopt.
std::optional<QString> queryParam(const httplib::Request &req, const char *name) {
    if (!req.has_param(name))
        return std::nullopt;
    return QString::fromStdString(req.get_param_value(name));
}

// toHtmlEscaped() leaves the single quote alone; replacing it too makes the text fit for
// attributes in either kind of quotes.
QString htmlEscape(const QString &text) {
    return text.toHtmlEscaped().replace(QLatin1Char('\''), QStringLiteral("&#39;"));
}

QString page(const QString &title, const QString &body) {
    // Title and body are filled in by one arg() call, so a "%1" inside either stays as it is. A
    // percent sign in the style must not be followed by a digit, or it would be read as a place
    // marker; "100%;" is fine.
    return QStringLiteral(
               "<!doctype html><html lang=\"mn\"><head><meta charset=\"utf-8\">"
               "<meta name=\"viewport\" content=\"width=device-width, "
               "initial-scale=1\"><title>%1</title><style>"
               "body{font-family:'Noto "
               "Sans',sans-serif;background:#0f1017;color:#e6e6f0;display:flex;justify-content:"
               "center;"
               "margin:0;padding:48px "
               "16px}main{max-width:480px;width:100%;background:#1a1b26;border:1px solid #2c2f40;"
               "border-radius:16px;padding:32px}h1{font-size:22px;margin:0 0 "
               "8px}p{color:#9a9ab0;line-height:1.5}"
               "button{width:100%;padding:12px;margin-top:12px;border:0;border-radius:10px;font-"
               "size:15px;cursor:pointer;"
               "background:#6366f1;color:#fff}button.secondary{background:#2c2f40}button.danger{"
               "background:#ef4444}"
               ".user{display:flex;gap:12px;align-items:center;margin:16px 0}.user "
               "img{width:48px;height:48px;"
               "border-radius:24px}.muted{color:#9a9ab0;font-size:13px}</style></"
               "head><body><main>%2</main></body></html>")
        .arg(htmlEscape(title), body);
}

bool isLoopback(const std::string &address) {
    return address.rfind("127.", 0) == 0 || address == "::1" ||
           address.rfind("::ffff:127.", 0) == 0;
}

QString loggablePath(const std::string &path) {
    static const QRegularExpression kSecret(
        QStringLiteral("^(/auth/google/status/|/auth/approve/|/auth/deny/|/payments/qpay/"
                       "(?:check|qr|pay)/|/card/v1/payment_intents/|"
                       "/card/authenticate/|/files/uploads/|/control/invoices/)[^/?]+"));
    QString text = QString::fromStdString(path);
    const auto match = kSecret.match(text);
    if (match.hasMatch())
        text.replace(0, match.capturedLength(), match.captured(1) + QStringLiteral("***"));
    return text;
}

} // namespace dovrek::devserver::http
