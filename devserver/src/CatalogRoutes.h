#pragma once

#include <httplib.h>

namespace dovrek::devserver {

class Store;

// The catalogue (lists, featured, one app), reviews, installer addresses and
// the client's own version.
class CatalogRoutes {
public:
    static void install(httplib::Server &server, Store &store);
};

} // namespace dovrek::devserver
