#pragma once

#include <httplib.h>

namespace dovrek::devserver {

class Store;

// Sign-in (start, the browser's approval page, status) and token renewal.
// These are the only paths that take no bearer token.
class AuthRoutes {
public:
    static void install(httplib::Server &server, Store &store);
};

} // namespace dovrek::devserver
