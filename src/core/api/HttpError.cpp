/*
 * Turns a refused or timed-out request into an error whose text can be shown as it is. An HTTP
 * refusal is worded from the body first, then the status message, then the bare status number. The
 * timeout helpers build plain errors of kind Timeout, which carry no status.
 */
#include "HttpError.h"

#include <QJsonArray>
#include <QJsonObject>

namespace dovrek {

namespace {

constexpr qsizetype kMaxTextInMessage = 200;

// The backend explains a refusal in "message": a text, or a list of texts for
// several validation failures.
QString explanation(const QJsonValue &body) {
    if (body.isObject()) {
        const QJsonValue message = body.toObject().value(QLatin1String("message"));
        if (message.isString())
            return message.toString().trimmed();
        if (message.isArray()) {
            QStringList parts;
            for (const QJsonValue &v : message.toArray()) {
                if (v.isString())
                    parts << v.toString().trimmed();
            }
            // Entries that aren't strings are skipped; a list without strings gives an empty text,
            // so describe() falls back to the status message.
            return parts.join(QLatin1String("; "));
        }
        return {};
    }
    // A short plain-text answer says more than the reason phrase; an HTML page does not.
    if (body.isString()) {
        // Trimmed before the tests, so a trailing newline doesn't count as a second line.
        const QString text = body.toString().trimmed();
        if (text.size() <= kMaxTextInMessage && !text.startsWith(QLatin1Char('<')) &&
            !text.contains(QLatin1Char('\n')))
            return text;
    }
    return {};
}

QString describe(int status, const QString &statusMessage, const QJsonValue &body) {
    const QString why = explanation(body);
    // The server's text goes in last, so a "%1" inside it is not replaced.
    if (!why.isEmpty())
        return QStringLiteral("HTTP %1: %2").arg(status).arg(why);
    if (!statusMessage.isEmpty())
        return QStringLiteral("HTTP %1 %2").arg(status).arg(statusMessage);
    return QStringLiteral("HTTP %1").arg(status);
}

} // namespace

// The base is initialised first, so describe() reads the arguments before the members move from
// them.
HttpError::HttpError(int status, QString statusMessage, QJsonValue body, QByteArray retryAfter)
    : Error(Kind::Http, describe(status, statusMessage, body))
    , m_status(status)
    , m_statusMessage(std::move(statusMessage))
    , m_body(std::move(body))
    , m_retryAfter(std::move(retryAfter)) {}

namespace {
QString seconds(Millis ms) {
    // Whole seconds only: 30000 gives "30 s", 1500 stays "1500 ms".
    if (ms.count() % 1000 == 0)
        return QStringLiteral("%1 s").arg(ms.count() / 1000);
    return QStringLiteral("%1 ms").arg(ms.count());
}
} // namespace

Error connectTimeoutError(const QString &host, Millis timeout) {
    return Error(Error::Kind::Timeout,
                 QStringLiteral("Connecting to %1 timed out after %2").arg(host, seconds(timeout)));
}

Error receiveTimeoutError(const QString &host, Millis timeout) {
    return Error(Error::Kind::Timeout,
                 QStringLiteral("No response from %1 within %2").arg(host, seconds(timeout)));
}

} // namespace dovrek
