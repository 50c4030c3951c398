#pragma once

#include "core/config/Config.h"
#include "core/config/Error.h"

#include <QJsonValue>

namespace dovrek {

// The backend answered with a status outside 200-299. Carries the status, the
// status message and the decoded body (JSON when it parses, else the text).
// The message is ready to show after a prefix: "HTTP 404: App not found" when
// the body has a "message", else "HTTP 404 Not Found".
class HttpError : public Error {
public:
    HttpError(int status, QString statusMessage, QJsonValue body, QByteArray retryAfter = {});

    int status() const noexcept { return m_status; }
    const QString &statusMessage() const noexcept { return m_statusMessage; }
    const QJsonValue &body() const noexcept { return m_body; }
    // The answer's Retry-After header as sent ("" without one).
    const QByteArray &retryAfter() const noexcept { return m_retryAfter; }

private:
    int m_status;
    QString m_statusMessage;
    QJsonValue m_body;
    QByteArray m_retryAfter;
};

// The two timeouts of a request (kind Timeout), worded alike for every kind of
// request: nothing connected to `host` within `timeout`, or it fell silent.
Error connectTimeoutError(const QString &host, Millis timeout);
Error receiveTimeoutError(const QString &host, Millis timeout);

} // namespace dovrek
