#pragma once

#include <QJsonValue>
#include <QLoggingCategory>
#include <QStringList>
#include <QUrl>

Q_DECLARE_LOGGING_CATEGORY(lcHttp)

namespace dovrek {

// The console log of backend traffic (category "dovrek.http"): one entry per
// request, response and failure, lines at most kWidth characters, long bodies
// cut. Headers are never printed, nor is anything that grants access to
// whoever reads the log: the values of the tokens and the other secret keys
// are masked wherever they stand in a body, addresses are shown without their
// query (a pre-signed download carries its signature there), and the
// sign-in session id is masked in paths. People's data (e-mail addresses,
// names, chat texts, file names) is shown by its shape only: ids, counts and
// lengths, never the content.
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
    // as compact text, with the secret values masked.
    static QStringList bodyLines(const QJsonValue &body);
    // Keys whose values are masked, in JSON bodies and multipart fields alike.
    static bool isSecretKey(const QString &key);
    // Keys whose text values are shown only by their length.
    static bool isPersonalKey(const QString &key);
    // "(n chars)": what the log shows of a personal value.
    static QString shapeOf(const QString &text);
    // An address as the log shows it: no user info, query or fragment, and
    // the sign-in session id masked.
    static QString shownUrl(const QUrl &url);
    static QJsonValue masked(const QJsonValue &value);
    // Masks secret values and shapes personal ones in text that is not
    // well-formed JSON (e.g. cut short).
    static QString maskedText(const QString &text);

private:
    static void emitEntry(const QString &head, const QStringList &bodyLines);
};

} // namespace dovrek
