// The exchange lets its pool of connections go every so many new TLS
// connections (the sessions Qt keeps would otherwise pile up): requests
// before, across and after those moments all get their answers, also with
// several under way at once. The test server closes a kept-alive connection
// after five requests, so a few hundred requests make many new connections.
#include "AwaitTask.h"
#include "TestHttpsBackend.h"

#include "core/api/HttpExchange.h"

#include <QTemporaryDir>
#include <QTest>

#include <vector>

using namespace dovrek;
using namespace dovrek::test;

class ConnectionPoolTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<TestHttpsBackend> m_server;

    static QCoro::Task<int> answered(HttpExchange *http, QUrl url, int count) {
        int ok = 0;
        for (int i = 0; i < count; ++i) {
            HttpExchange::Request request;
            request.url = url;
            request.logged = false;
            ok += (co_await http->send(std::move(request))).status == 200 ? 1 : 0;
        }
        co_return ok;
    }

private slots:
    void requestsGoOnAcrossPoolResets() {
        QVERIFY(m_dir.isValid());
        m_server = std::make_unique<TestHttpsBackend>(m_dir.filePath("ca"));
        QVERIFY2(m_server->isValid(), qPrintable(m_server->error()));
        m_server->on("GET", "/friends", ScriptedResponse::json(200, "[]"));
        HttpExchange http(m_server->clientConfig());
        const QUrl url = m_server->url("/friends");
        // Together a few more new connections than one pool takes.
        const int perRun = HttpExchange::kHandshakesPerPool * 5 * 9 / 8 / 3;
        std::vector<QCoro::Task<int>> runs;
        for (int i = 0; i < 3; ++i)
            runs.push_back(answered(&http, url, perRun));
        int ok = 0;
        for (QCoro::Task<int> &run : runs)
            ok += awaitTask(std::move(run));
        QCOMPARE(ok, 3 * perRun);
        QCOMPARE(awaitTask(answered(&http, url, 5)), 5);
    }
};

QTEST_GUILESS_MAIN(ConnectionPoolTest)
#include "ConnectionPoolTest.moc"
