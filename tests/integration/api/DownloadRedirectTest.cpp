/*
 * Runs installer transfers through FileTransfer directly, without ApiClient, against two local
 * HTTPS servers. fetch() builds each request with a hop callback that says what an address is
 * given; the tests script redirects on the backend, then compare the result with the requests the
 * servers recorded. initTestCase() has to come first, since it starts both servers and loads the
 * CA that fetch() hands out.
 */
#include "AwaitTask.h"
#include "TestHttpsBackend.h"
#include "TestHttpsServer.h"

#include "core/api/FileTransfer.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace dovrek;
using namespace dovrek::test;
using namespace std::chrono_literals;

// Installer downloads follow redirects one at a time, and what an address is
// given (the extra CA, the Authorization header) is decided for that address.
class DownloadRedirectTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Declared after m_dir, so it is destroyed before the directory its CA was made in.
    std::unique_ptr<TestHttpsBackend> m_backend;
    // Another server with a certificate of the same CA, reached as
    // "localhost": another host to the rule.
    std::unique_ptr<TestHttpsServer> m_mirror;
    QByteArray m_caPem;
    // Raised before each transfer, so the targets are file-1, file-2 and so on, and no transfer
    // meets the file of an earlier one.
    int m_file = 0;

    static ScriptedResponse redirect(const QUrl &to) {
        ScriptedResponse moved;
        moved.status = 302;
        moved.headers = {{"Location", to.toEncoded()}};
        return moved;
    }

    // 4000 is the count the tests expect in Result::written once a transfer went through.
    static ScriptedResponse file() {
        ScriptedResponse s;
        s.contentType = "application/octet-stream";
        s.streamBytes = 4000;
        return s;
    }

    // Can be called with no failure present, as a QVERIFY2 on success needs a text too; reading
    // the empty optional would be undefined.
    static QByteArray why(const FileTransfer::Result &result) {
        return result.failure ? result.failure->message().toUtf8() : QByteArray("no failure");
    }

    QUrl mirrorUrl(const QString &path) const {
        QUrl url = m_mirror->url(path);
        url.setHost("localhost");
        return url;
    }

    // The product's rule with the backend's origin as the only trusted one.
    FileTransfer::Result fetch(const QUrl &url) {
        FileTransfer::Request request;
        request.url = url;
        // Captures copies of the origin and the PEM instead of this, so the callback does not lean
        // on the test object while the transfer runs.
        request.hop = [backend = m_backend->origin(), pem = m_caPem](const QUrl &address) {
            FileTransfer::Hop hop;
            // Host and port must both match. An address that fails, such as the mirror's under
            // "localhost", gets a Hop in which neither the token nor the CA was set.
            if (address.host() == backend.host() && address.port() == backend.port()) {
                hop.authorization = "Bearer acc-1";
                hop.extraCaPem = pem;
            }
            return hop;
        };
        request.connectTimeout = 5s;
        request.receiveTimeout = 5s;
        request.filePath = m_dir.filePath(QStringLiteral("file-%1").arg(++m_file));
        return awaitTask(FileTransfer::run(request));
    }

private slots:
    // The order matters: the backend makes its CA under m_dir, and the mirror is started with the
    // certificate and key from it. A failed check returns early, and Qt Test then runs no test
    // function, so none meets a null server.
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        m_backend = std::make_unique<TestHttpsBackend>(m_dir.filePath("ca"));
        QVERIFY2(m_backend->isValid(), qPrintable(m_backend->error()));
        m_mirror = std::make_unique<TestHttpsServer>(m_backend->ca().certFile(),
                                                     m_backend->ca().keyFile());
        QVERIFY(m_mirror->isListening());
        QFile ca(m_backend->ca().caFile());
        QVERIFY(ca.open(QIODevice::ReadOnly));
        m_caPem = ca.readAll();
    }

    // Qt Test calls this before each test function and each data row; redirectLimits() counts
    // requests and would otherwise include those of the row before.
    void init() {
        m_backend->reset();
        m_mirror->reset();
    }

    void eachHopIsGivenItsOwn() {
        // Back on the backend after the mirror: its rule applies again.
        m_backend->on("GET", "/files/moved.exe", redirect(m_backend->url("/files/again.exe")));
        m_backend->on("GET", "/files/again.exe", file());
        const FileTransfer::Result within = fetch(m_backend->url("/files/moved.exe"));
        QVERIFY2(!within.failure, why(within));
        QCOMPARE(within.written, 4000);
        // Looks at the address after the redirect: the token there shows that the rule was applied
        // to the second address as well.
        QCOMPARE(m_backend->requests("GET", "/files/again.exe").first().header("authorization"),
                 QByteArray("Bearer acc-1"));

        // The extra CA does not vouch for the mirror: its certificate is
        // refused, and it never sees the request, let alone the token.
        m_mirror->on("GET", "/files/mirror.exe", file());
        m_backend->on("GET", "/files/away.exe", redirect(mirrorUrl("/files/mirror.exe")));
        const FileTransfer::Result away = fetch(m_backend->url("/files/away.exe"));
        QVERIFY(away.failure);
        QCOMPARE(away.failure->kind(), Error::Kind::Connection);
        QVERIFY2(away.failure->message().contains("localhost"), why(away));
        QCOMPARE(away.written, 0);
        QVERIFY(m_mirror->requests().isEmpty());
    }

    // Five is the longest chain that passes and six the shortest that fails. The http row has a
    // single redirect, so the limit cannot be what stops it. An empty failure text marks a row
    // that must succeed.
    void redirectLimits_data() {
        QTest::addColumn<int>("redirects");
        QTest::addColumn<bool>("plainHttpAtEnd");
        QTest::addColumn<QString>("failure");
        QTest::newRow("five") << 5 << false << QString();
        QTest::newRow("six") << 6 << false << "more than 5 redirects";
        QTest::newRow("down to http") << 1 << true << "that is not HTTPS";
    }
    // Chains /hop/0 to /hop/N, each redirecting to the next, with the file at the end. For "five",
    // /hop/0 to /hop/4 redirect and /hop/5 is the file.
    void redirectLimits() {
        QFETCH(int, redirects);
        QFETCH(bool, plainHttpAtEnd);
        QFETCH(QString, failure);
        for (int i = 0; i < redirects; ++i) {
            QUrl next = m_backend->url(QStringLiteral("/hop/%1").arg(i + 1));
            if (plainHttpAtEnd && i + 1 == redirects)
                next.setScheme("http");
            m_backend->on("GET", QStringLiteral("/hop/%1").arg(i).toLatin1(), redirect(next));
        }
        m_backend->on("GET", QStringLiteral("/hop/%1").arg(redirects).toLatin1(), file());
        const FileTransfer::Result result = fetch(m_backend->url("/hop/0"));
        if (failure.isEmpty()) {
            QVERIFY2(!result.failure, why(result));
            QCOMPARE(result.written, 4000);
            return;
        }
        QVERIFY(result.failure);
        QCOMPARE(result.failure->kind(), Error::Kind::Connection);
        QVERIFY2(result.failure->message().contains(failure), why(result));
        QCOMPARE(result.written, 0);
        // With six redirects, /hop/0 to /hop/5 are asked for, 6 requests, and the redirect to
        // /hop/6 is refused. With http at the end, /hop/0 is the one request.
        QCOMPARE(m_backend->requests().size(), plainHttpAtEnd ? 1 : 6);
    }
};

QTEST_GUILESS_MAIN(DownloadRedirectTest)

#include "DownloadRedirectTest.moc"
