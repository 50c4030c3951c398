#pragma once

#include <httplib.h>

namespace dovrek::devserver {

class Store;

// The test interface under /control/, installed only with --control and
// answering loopback callers only: tokens, renewal faults, payments, app and
// client versions, friend requests and messages on demand.
class ControlRoutes {
public:
    static void install(httplib::Server &server, Store &store);
};

} // namespace dovrek::devserver
