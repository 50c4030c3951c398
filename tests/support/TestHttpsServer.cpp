/*
 * Runs an HTTPS server on a background thread and answers each request from a table of scripted
 * routes. One catch-all handler passes every request to `dispatch`, which records it, looks up the
 * route by method and path, and sends the answer whole or as a stream. The mutex guards routes,
 * recorded requests and the stop flag, which the test thread and the server's threads share.
 * Scripted delays wait on a condition variable so that `stop` can cut them short.
 */
#include "TestHttpsServer.h"

#include <httplib.h>

#include <cstring>

namespace dovrek::test {

namespace {

QByteArray bytes(const std::string &s) {
    return QByteArray(s.data(), qsizetype(s.size()));
}

} // namespace

TestHttpsServer::TestHttpsServer(const QString &certFile, const QString &keyFile)
    : m_server(std::make_unique<httplib::SSLServer>(certFile.toLocal8Bit().constData(),
                                                    keyFile.toLocal8Bit().constData())) {
    // Each early return leaves `m_port` at 0, which `isListening` reports as false.
    if (!m_server->is_valid())
        return;
    auto handler = [this](const httplib::Request &req, httplib::Response &res) {
        dispatch(req, res);
    };
    const std::string any = ".*";
    m_server->Get(any, handler);
    m_server->Post(any, handler);
    m_server->Put(any, handler);
    m_server->Delete(any, handler);
    m_server->Patch(any, handler);
    // Binding here, not on the thread, makes the port known once the constructor returns.
    const int port = m_server->bind_to_any_port("127.0.0.1");
    if (port <= 0)
        return;
    m_port = port;
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
}

TestHttpsServer::~TestHttpsServer() {
    stop();
}

void TestHttpsServer::stop() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    // Handlers asleep in `pause` must wake first, or the join below would wait out their delays. A
    // second call finds no joinable thread and does nothing more.
    m_wake.notify_all();
    if (m_thread.joinable()) {
        m_server->stop();
        m_thread.join();
    }
}

QUrl TestHttpsServer::origin() const {
    return QUrl(QStringLiteral("https://127.0.0.1:%1").arg(m_port));
}

QUrl TestHttpsServer::url(const QString &pathAndQuery) const {
    return QUrl(origin().toString() + pathAndQuery);
}

void TestHttpsServer::on(const QByteArray &method, const QByteArray &path, Handler handler) {
    std::lock_guard lock(m_mutex);
    // The key looks like "GET /apps", without a query; scripting the same pair again replaces the
    // earlier answer.
    m_routes.insert(method + ' ' + path, std::move(handler));
}

void TestHttpsServer::on(const QByteArray &method, const QByteArray &path,
                         const ScriptedResponse &response) {
    on(method, path, [response](const ReceivedRequest &) { return response; });
}

QList<ReceivedRequest> TestHttpsServer::requests() const {
    std::lock_guard lock(m_mutex);
    return m_requests;
}

QList<ReceivedRequest> TestHttpsServer::requests(const QByteArray &method,
                                                 const QByteArray &path) const {
    QList<ReceivedRequest> out;
    // Loops over a copy taken under the lock by the other overload. Locking here as well would
    // deadlock, as the mutex is not recursive.
    for (const ReceivedRequest &r : requests()) {
        if (r.method == method && r.path == path)
            out << r;
    }
    return out;
}

void TestHttpsServer::clearRequests() {
    std::lock_guard lock(m_mutex);
    m_requests.clear();
}

void TestHttpsServer::reset() {
    std::lock_guard lock(m_mutex);
    m_routes.clear();
    m_requests.clear();
}

QByteArray TestHttpsServer::patternBytes(qint64 offset, qint64 length) {
    // The pattern repeats every 256 bytes: copy from one period.
    static const QByteArray period = [] {
        // Two periods, so that a copy of 256 bytes can begin at any start from 0 to 255 without
        // running past the end.
        QByteArray p(512, Qt::Uninitialized);
        for (int i = 0; i < p.size(); ++i)
            p[i] = patternByte(i);
        return p;
    }();
    QByteArray out(length, Qt::Uninitialized);
    char *dst = out.data();
    for (qint64 done = 0; done < length;) {
        // For offset 300 and length 500, the first round copies 256 bytes from start 44 and the
        // second the other 244, again from 44.
        const qint64 start = (offset + done) % 256;
        const qint64 n = std::min<qint64>(256, length - done);
        std::memcpy(dst + done, period.constData() + start, size_t(n));
        done += n;
    }
    return out;
}

bool TestHttpsServer::pause(int ms) {
    std::unique_lock lock(m_mutex);
    // True when the full time passed, false when the server is stopping.
    return !m_wake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_stopping; });
}

void TestHttpsServer::dispatch(const httplib::Request &req, httplib::Response &res) {
    ReceivedRequest r;
    r.method = bytes(req.method);
    r.path = bytes(req.path);
    r.target = bytes(req.target);
    for (const auto &[key, value] : req.params)
        r.query.addQueryItem(QString::fromStdString(key), QString::fromStdString(value));
    // A header sent more than once keeps only the last value inserted.
    for (const auto &[key, value] : req.headers)
        r.headers.insert(bytes(key).toLower(), bytes(value));
    r.body = bytes(req.body);
    for (const auto &[key, part] : req.files)
        r.parts << ReceivedPart{bytes(part.name), bytes(part.filename), bytes(part.content_type),
                                bytes(part.content)};

    Handler handler;
    {
        // The handler is copied out and called after the lock is released, so it may itself use
        // `on` or `requests`, and a slow one does not hold up other requests.
        std::lock_guard lock(m_mutex);
        m_requests << r;
        handler = m_routes.value(r.method + ' ' + r.path);
    }
    const ScriptedResponse answer =
        handler ? handler(r) : ScriptedResponse::json(404, R"({"message":"No such route"})");

    if (answer.delayMs > 0 && !pause(answer.delayMs))
        return;
    res.status = answer.status;
    // httplib cuts the body to the requested ranges after the handler returns; with none left it
    // sends everything.
    if (answer.ignoreRange) // the request is the server's own, handed over as const
        const_cast<httplib::Request &>(req).ranges.clear();
    for (const auto &[name, value] : answer.headers)
        res.set_header(name.toStdString(), value.toStdString());
    if (answer.streamBytes < 0) {
        res.set_content(answer.body.toStdString(), answer.contentType.constData());
        return;
    }

    // httplib calls the provider after `dispatch` has returned, so the answer is captured by
    // value.
    const ScriptedResponse plan = answer;
    auto provide = [this, plan](size_t offset, httplib::DataSink &sink) {
        const qint64 at = qint64(offset);
        if (at >= plan.streamBytes) {
            sink.done();
            return true;
        }
        if (plan.dropAfterBytes >= 0 && at >= plan.dropAfterBytes)
            return false;
        if (at > 0 && plan.chunkDelayMs > 0 && !pause(plan.chunkDelayMs))
            return false;
        // With 100000 bytes to stream, chunks of 65536 and a drop at 70000, the first chunk is
        // 65536 bytes and the second 4464; the next call returns false, which cuts the connection.
        qint64 n = std::min(plan.chunkBytes, plan.streamBytes - at);
        if (plan.dropAfterBytes >= 0)
            n = std::min(n, plan.dropAfterBytes - at);
        const QByteArray chunk = plan.body.isEmpty() ? patternBytes(at, n) : plan.body.mid(at, n);
        return sink.write(chunk.constData(), size_t(chunk.size()));
    };
    if (plan.announceLength) {
        res.set_content_provider(size_t(plan.streamBytes), plan.contentType.constData(),
                                 [provide](size_t offset, size_t, httplib::DataSink &sink) {
                                     return provide(offset, sink);
                                 });
    } else {
        res.set_chunked_content_provider(
            plan.contentType.constData(),
            [provide](size_t offset, httplib::DataSink &sink) { return provide(offset, sink); });
    }
}

} // namespace dovrek::test
