/*
 * Turns a caught exception into text for the user: the backend's own words when an HTTP error's
 * body carries them, a fixed sentence otherwise.
 */
#include "OnlineFailure.h"

#include "core/api/HttpError.h"

#include <QJsonObject>

namespace dovrek {

QString msg(const std::exception &failure) {
    return backendMessage(failure).value_or(QStringLiteral("Алдаа гарлаа"));
}

std::optional<QString> backendMessage(const std::exception &failure) {
    if (const auto *http = dynamic_cast<const HttpError *>(&failure)) {
        const QJsonValue message = http->body().toObject().value(QLatin1String("message"));
        if (http->body().isObject() && message.isString())
            return message.toString();
    }
    return std::nullopt;
}

} // namespace dovrek
