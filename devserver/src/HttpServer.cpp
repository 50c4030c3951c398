/*
 * Builds an HTTPS server on loopback around one shared Store and hands it to the route groups. A
 * request first passes a hook that can answer with a planted fault and drops byte ranges outside
 * file paths, then reaches its route, and a failure without a body gets a JSON error at the end.
 * The constructor does all the setup; after it, bind() must succeed before listen(), which blocks
 * until stop().
 */
#include "HttpServer.h"

#include "AuthRoutes.h"
#include "CatalogRoutes.h"
#include "Clock.h"
#include "ControlRoutes.h"
#include "FileRoutes.h"
#include "FileStreaming.h"
#include "HttpUtil.h"
#include "PaymentRoutes.h"
#include "SocialRoutes.h"
#include "Store.h"

#include <cstdio>
#include <sys/socket.h>

namespace dovrek::devserver {

HttpServer::HttpServer(Store &store, const TlsFiles &tls)
    : m_store(store)
    , m_server(std::make_unique<httplib::SSLServer>(tls.serverCert.toLocal8Bit().constData(),
                                                    tls.serverKey.toLocal8Bit().constData())) {
    // The library marks a server with an unusable certificate or key as invalid instead of
    // throwing, so the check is made here, before any other setup.
    if (!m_server->is_valid())
        throw std::runtime_error("cannot set up TLS with " + tls.serverCert.toStdString());
    const int threads = store.options().threads;
    // Captures the number by value; the library calls this when it starts listening and takes
    // ownership of the returned pool.
    m_server->new_task_queue = [threads] {
        return new httplib::ThreadPool(size_t(threads));
    };
    // The body of an upload plus its multipart framing; larger bodies get 413.
    m_server->set_payload_max_length(size_t(FileRoutes::kUploadLimit) + 1024 * 1024);
    // The library's default also sets SO_REUSEPORT, which would let a second
    // server bind the same port and share its connections without a word.
    m_server->set_socket_options([](socket_t sock) {
        const int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    m_server->set_read_timeout(30);
    m_server->set_write_timeout(30);
    // An answer goes out in more than one write (head, then body): with
    // Nagle's algorithm the body waits for the client's delayed ACK of the
    // head, about 40 ms per request on loopback.
    m_server->set_tcp_nodelay(true);

    m_server->set_pre_routing_handler(
        [&store](const httplib::Request &req, httplib::Response &res) {
            {
                // The inner block releases the store's lock as soon as the fault is looked up,
                // before routing goes on.
                auto lock = store.lock();
                if (const std::optional<int> status =
                        store.pathFault(QString::fromStdString(req.path), nowMs())) {
                    http::sendError(res, *status, QStringLiteral("Failing on purpose (control)"));
                    return httplib::Server::HandlerResponse::Handled;
                }
            }
            // rfind from position 0 is a prefix test: "/files/a" keeps its range, "/api/files/a"
            // loses it.
            if (req.path.rfind("/assets/", 0) != 0 && req.path.rfind("/files/", 0) != 0)
                FileStreaming::dropRanges(req);
            return httplib::Server::HandlerResponse::Unhandled;
        });
    m_server->set_error_handler(httplib::Server::HandlerWithResponse([](const httplib::Request &req,
                                                                        httplib::Response &res) {
        // A route that wrote its own error body, or set up a streamed one, keeps it.
        if (!res.body.empty() || res.content_length_ > 0)
            return httplib::Server::HandlerResponse::Unhandled;
        // Requests under /assets/ and /files/ still carry their range here, which would cut the
        // JSON below.
        FileStreaming::dropRanges(req);
        QString message;
        switch (res.status) {
        case 404:
            message = QStringLiteral("No such path: %1 %2")
                          .arg(QString::fromStdString(req.method), http::loggablePath(req.path));
            break;
        // The configured limit is 52,428,800 + 1,048,576 = 53,477,376 bytes for the whole body,
        // framing included.
        case 413:
            message = QStringLiteral("The request body is too large (the upload limit is 50 MB)");
            break;
        default:
            message = QStringLiteral("The request could not be handled (HTTP %1)").arg(res.status);
        }
        http::sendError(res, res.status, message);
        return httplib::Server::HandlerResponse::Handled;
    }));
    if (!store.options().quiet)
        m_server->set_logger([](const httplib::Request &req, const httplib::Response &res) {
            // A ranged request shows where it asked to start (resumed downloads).
            const std::string range =
                req.has_header("Range") ? " range=" + req.get_header_value("Range") : std::string();
            std::fprintf(stderr, "%s %s %d%s\n", req.method.c_str(),
                         qPrintable(http::loggablePath(req.path)), res.status, range.c_str());
        });

    AuthRoutes::install(*m_server, store);
    CatalogRoutes::install(*m_server, store);
    FileRoutes::install(*m_server, store);
    PaymentRoutes::install(*m_server, store);
    SocialRoutes::install(*m_server, store);
    if (store.options().control)
        ControlRoutes::install(*m_server, store);
}

HttpServer::~HttpServer() = default;

int HttpServer::bind(quint16 port) {
    if (port == 0)
        return m_server->bind_to_any_port("127.0.0.1");
    // bind_to_port reports just success or failure, so the requested port is returned to match the
    // other branch.
    return m_server->bind_to_port("127.0.0.1", port) ? port : -1;
}

bool HttpServer::listen() {
    return m_server->listen_after_bind();
}

void HttpServer::stop() {
    m_server->stop();
}

} // namespace dovrek::devserver
