#pragma once

#include <QJsonValue>
#include <QString>
#include <functional>
#include <httplib.h>
#include <optional>

namespace dovrek::devserver::http {

using Handler = std::function<void(const httplib::Request &, httplib::Response &)>;
using ReaderHandler = std::function<void(const httplib::Request &, httplib::Response &,
                                         const httplib::ContentReader &)>;

void sendJson(httplib::Response &res, const QJsonValue &body, int status = 200);
void sendError(httplib::Response &res, int status, const QString &message);
void sendHtml(httplib::Response &res, const QString &html, int status = 200);

// Runs a handler and turns an ApiError (or any other exception) into a JSON
// error answer, so no request can bring the server down.
Handler guarded(Handler handler);
ReaderHandler guarded(ReaderHandler handler);

// The token of an "Authorization: Bearer <token>" header, if there is one.
std::optional<QString> bearerToken(const httplib::Request &req);

// A path segment captured by the route pattern, as text.
QString pathArg(const httplib::Request &req, int index);
// A query parameter, if present.
std::optional<QString> queryParam(const httplib::Request &req, const char *name);

QString htmlEscape(const QString &text);
// A small self-contained HTML page (the browser pages of sign-in and payments);
// `body` must already be escaped.
QString page(const QString &title, const QString &body);
bool isLoopback(const std::string &address);

// The path as it may appear in the log: segments that grant access (sign-in
// sessions, invoices, payment intents, uploaded files) are masked.
QString loggablePath(const std::string &path);

} // namespace dovrek::devserver::http
