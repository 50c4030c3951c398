#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace dovrek {

// One row of `cached_contacts`: an online friend as last seen.
struct CachedContact {
    QString userId;
    QString displayName;
    QString email;
    std::optional<QString> avatarUrl;
    bool isOnline = false;
    QDateTime lastSeenAt; // whole seconds, local time

    bool operator==(const CachedContact &) const = default;
};

} // namespace dovrek
