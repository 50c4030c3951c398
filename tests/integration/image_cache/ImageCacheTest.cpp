// Images through the QML engine's network access: fetched once, then read
// from the disk cache, also by a new process (a new manager on the same
// folder), whatever caching headers the server sent; hosts that the system
// trusts stay trusted beside the configured extra CA.
#include "TestHttpsBackend.h"

#include "core/config/Config.h"
#include "shared/providers/ImageNetworkFactory.h"

#include <QCoroNetworkReply>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <sched.h>
#include <sys/mount.h>

using namespace dovrek;
using namespace dovrek::test;

namespace {
// The system's certificate folder, which the test may replace with one of its
// own inside a private mount namespace.
constexpr auto kSystemCerts = "/etc/ssl/certs";
bool g_privateMounts = false;
} // namespace

class ImageCacheTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<TestHttpsBackend> m_server;

    QByteArray fetch(const QUrl &url) {
        ImageNetworkFactory factory(m_dir.filePath("cache"));
        std::unique_ptr<QNetworkAccessManager> nam(factory.create(nullptr));
        QNetworkReply *reply = nam->get(QNetworkRequest(url));
        QCoro::waitFor(qCoro(reply).waitForFinished());
        reply->deleteLater();
        return reply->error() == QNetworkReply::NoError ? reply->readAll() : QByteArray();
    }

private slots:
    void initTestCase() {
        m_server = std::make_unique<TestHttpsBackend>(m_dir.filePath("ca"));
        QVERIFY2(m_server->isValid(), qPrintable(m_server->error()));
        Config::setInstance(m_server->clientConfig(Config::instance()));
    }

    void imageFetchedOnce() {
        ScriptedResponse png = ScriptedResponse::json(200, QByteArray("\x89PNG fake image", 15));
        png.contentType = "image/png";
        m_server->on("GET", "/assets/icon.png", png);
        const QUrl url = m_server->url("/assets/icon.png");

        QCOMPARE(fetch(url), png.body);
        QCOMPARE(fetch(url), png.body); // a "restart": new manager, same folder
        QCOMPARE(fetch(url), png.body);
        QCOMPARE(m_server->requests("GET", "/assets/icon.png").size(), 1);
    }

    void failedImageIsNotCached() {
        m_server->on("GET", "/assets/missing.png", ScriptedResponse::json(404, "{}"));
        const QUrl url = m_server->url("/assets/missing.png");
        QCOMPARE(fetch(url), QByteArray());
        QCOMPARE(fetch(url), QByteArray());
        QCOMPARE(m_server->requests("GET", "/assets/missing.png").size(), 2);
    }

    // A host signed by a CA of the system's store still loads when an extra
    // CA is configured. The test's own CA stands in for the system's store.
    void systemTrustedHostsStillLoad() {
        if (!g_privateMounts)
            QSKIP("needs a private mount namespace (root) to stand in for the system's CAs");
        TestCa publicCa(m_dir.filePath("public"), QStringLiteral("Public Root CA"));
        QVERIFY2(publicCa.isValid(), qPrintable(publicCa.error()));
        TestHttpsServer publicHost(publicCa.certFile(), publicCa.keyFile());
        ScriptedResponse png = ScriptedResponse::json(200, QByteArray("\x89PNG public", 11));
        png.contentType = "image/png";
        publicHost.on("GET", "/logo.png", png);

        const QString roots = m_dir.filePath("roots");
        QVERIFY(QDir().mkpath(roots));
        QVERIFY(QFile::copy(publicCa.caFile(), roots + "/public-root.pem"));
        QCOMPARE(QProcess::execute("openssl", {"rehash", roots}), 0);
        QVERIFY(::mount(qPrintable(roots), kSystemCerts, nullptr, MS_BIND, nullptr) == 0);
        const auto unmount = qScopeGuard([] { ::umount2(kSystemCerts, MNT_DETACH); });

        Config c = Config::instance();
        c.caFile = m_server->ca().caFile();
        Config::setInstance(c);
        QCOMPARE(fetch(publicHost.url("/logo.png")), png.body);
        // The configured CA's hosts as well.
        m_server->on("GET", "/assets/extra.png", png);
        QCOMPARE(fetch(m_server->url("/assets/extra.png")), png.body);
    }

    void untrustedServerIsRefused() {
        Config c = Config::instance();
        c.caFile.clear();
        Config::setInstance(c);
        m_server->on("GET", "/assets/other.png", ScriptedResponse::json(200, "x"));
        QCOMPARE(fetch(m_server->url("/assets/other.png")), QByteArray());
        QCOMPARE(m_server->requests("GET", "/assets/other.png").size(), 0);
    }
};

int main(int argc, char **argv) {
    // Before any thread starts: a process moves to a mount namespace of its
    // own only while no other thread shares its file system state.
    g_privateMounts = ::unshare(CLONE_NEWNS) == 0 &&
                      ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    QCoreApplication app(argc, argv);
    ImageCacheTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "ImageCacheTest.moc"
