#pragma once

#include "Certificates.h"

#include <QString>
#include <httplib.h>
#include <memory>

namespace dovrek::devserver {

class Store;

// The HTTPS server on 127.0.0.1: TLS with the data folder's certificate,
// every route, JSON answers for errors that no route handled, the request
// log, and a worker pool large enough for kept-alive connections of several
// clients at once.
class HttpServer {
public:
    HttpServer(Store &store, const TlsFiles &tls);
    ~HttpServer();

    // Binds 127.0.0.1:port (0 picks a free port); returns the port or -1.
    int bind(quint16 port);
    // Serves until stop() is called (from any thread).
    bool listen();
    void stop();

private:
    Store &m_store;
    std::unique_ptr<httplib::SSLServer> m_server;
};

} // namespace dovrek::devserver
