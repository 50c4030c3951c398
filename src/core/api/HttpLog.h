#pragma once

#include <QJsonValue>
#include <QLoggingCategory>
#include <QStringList>
#include <QUrl>

Q_DECLARE_LOGGING_CATEGORY(lcHttp)

namespace dovrek {

// The console log of backend traffic (category "dovrek.http"): one entry per
// request, response and failure, lines at most kWidth characters, long bodies
// cut. Headers are never printed, and the values of "accessToken" and
// "refreshToken" are masked wherever they stand in a body.
class HttpLog {
public:
    static constexpr int kWidth = 90;
    static constexpr qsizetype kMaxBodyChars = 2000;
    static const QString kMask;

    static void request(const QByteArray &method, const QUrl &url, const QStringList &bodyLines);
    static void response(const QByteArray &method, const QUrl &url, int status,
                         const QString &statusMessage, qint64 elapsedMs,
                         const QStringList &bodyLines);
    static void failure(const QByteArray &method, const QUrl &url, const QString &what,
                        qint64 elapsedMs, const QStringList &bodyLines = {});

    // A body as log lines: an object as a table of its keys, anything else
    // as compact text, with the token values masked.
    static QStringList bodyLines(const QJsonValue &body);
    static QJsonValue masked(const QJsonValue &value);
    // Masks token values in text that is not well-formed JSON (e.g. cut short).
    static QString maskedText(const QString &text);

private:
    static void emitEntry(const QString &head, const QStringList &bodyLines);
};

} // namespace dovrek
