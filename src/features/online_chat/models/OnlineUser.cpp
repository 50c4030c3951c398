/*
 * Reads chat users from the backend's JSON through the onlinerecord helpers. Each key is checked
 * for its type, and the first bad one throws, so a caller gets a complete user or none.
 */
#include "OnlineUser.h"

#include "RecordReading.h"

namespace dovrek {

namespace {
constexpr const char *kRecord = "user";
}

OnlineUser OnlineUser::fromJson(const QJsonObject &json) {
    using namespace onlinerecord;
    OnlineUser user;
    user.id = requiredString(json, QLatin1String("id"), kRecord);
    user.displayName = requiredString(json, QLatin1String("displayName"), kRecord);
    user.email = requiredString(json, QLatin1String("email"), kRecord);
    user.avatarUrl = optionalString(json, QLatin1String("avatarUrl"), kRecord);
    user.friendStatus = optionalString(json, QLatin1String("friendStatus"), kRecord);
    user.pendingRequestId = optionalString(json, QLatin1String("pendingRequestId"), kRecord);

    // The helpers read strings only, so the boolean is checked here. A number or a string such as
    // "true" throws instead of passing for offline.
    const QJsonValue online = json.value(QLatin1String("isOnline"));
    if (online.isBool())
        user.isOnline = online.toBool();
    else if (!online.isNull() && !online.isUndefined())
        throw invalid(kRecord, QStringLiteral("\"isOnline\" must be a boolean or null"));
    return user;
}

QList<OnlineUser> OnlineUser::listFromJson(const QJsonValue &body) {
    return onlinerecord::readList(body, kRecord, &OnlineUser::fromJson);
}

} // namespace dovrek
