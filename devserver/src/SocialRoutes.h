#pragma once

#include <QString>
#include <httplib.h>
#include <optional>

namespace dovrek::devserver {

class Store;

// Friends, friend requests, user search and messages.
class SocialRoutes {
public:
    static void install(httplib::Server &server, Store &store);

    // Microseconds since the epoch of an ISO 8601 time; without a zone
    // designator the time is this machine's local time. nullopt if invalid.
    static std::optional<qint64> parseSince(const QString &text);
};

} // namespace dovrek::devserver
