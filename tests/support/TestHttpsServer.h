#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QUrl>
#include <QUrlQuery>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace httplib {
class SSLServer;
struct Request;
struct Response;
} // namespace httplib

namespace dovrek::test {

// One part of a multipart/form-data body as the server received it.
struct ReceivedPart {
    QByteArray name;
    QByteArray fileName;
    QByteArray contentType;
    QByteArray content;
};

// A request as the server received it.
struct ReceivedRequest {
    QByteArray method;
    QByteArray path;                      // decoded path
    QByteArray target;                    // path and query exactly as sent
    QUrlQuery query;                      // decoded query parameters
    QMap<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;
    QList<ReceivedPart> parts;

    QByteArray header(const QByteArray &name) const { return headers.value(name.toLower()); }
};

// A scripted answer.
struct ScriptedResponse {
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
    // Wait this long before answering (the wait ends early when the server stops).
    int delayMs = 0;
    // Stream `streamBytes` bytes of patternByte() data (or of `body`, when
    // it is given) instead of sending `body` at once, in
    // chunks of `chunkBytes` with `chunkDelayMs` between them; with
    // `dropAfterBytes` >= 0 the connection is cut once that many were sent.
    qint64 streamBytes = -1;
    qint64 chunkBytes = 64 * 1024;
    int chunkDelayMs = 0;
    qint64 dropAfterBytes = -1;
    bool announceLength = true;
    // Answer with the whole body even when a Range was asked for (as a
    // server does whose file changed since the If-Range validator).
    bool ignoreRange = false;
    // Extra response headers, e.g. a redirect's Location.
    QList<std::pair<QByteArray, QByteArray>> headers;

    static ScriptedResponse json(int status, const QByteArray &body) {
        ScriptedResponse r;
        r.status = status;
        r.body = body;
        return r;
    }
};

// An HTTPS server on 127.0.0.1 (a free port) for tests: answers are scripted
// per method and path, and every request is recorded. Handlers run on the
// server's own threads and must not touch Qt objects of the test thread.
class TestHttpsServer {
public:
    using Handler = std::function<ScriptedResponse(const ReceivedRequest &)>;

    TestHttpsServer(const QString &certFile, const QString &keyFile);
    ~TestHttpsServer();

    bool isListening() const { return m_port > 0; }
    int port() const { return m_port; }
    QUrl origin() const;
    QUrl url(const QString &pathAndQuery) const;

    void on(const QByteArray &method, const QByteArray &path, Handler handler);
    void on(const QByteArray &method, const QByteArray &path, const ScriptedResponse &response);

    QList<ReceivedRequest> requests() const;
    QList<ReceivedRequest> requests(const QByteArray &method, const QByteArray &path) const;
    void clearRequests();
    // Forgets every route and every recorded request.
    void reset();

    // Stops answering and waits for running handlers; called by the destructor.
    void stop();

    // The streamed test data: byte `offset` of every streamed body.
    static char patternByte(qint64 offset) { return char((offset * 31 + 7) & 0xff); }
    static QByteArray patternBytes(qint64 offset, qint64 length);

private:
    void dispatch(const httplib::Request &req, httplib::Response &res);
    bool pause(int ms);

    std::unique_ptr<httplib::SSLServer> m_server;
    std::thread m_thread;
    int m_port = 0;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    QMap<QByteArray, Handler> m_routes; // "METHOD path"
    QList<ReceivedRequest> m_requests;
};

} // namespace dovrek::test
