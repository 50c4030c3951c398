// Images through the QML engine's network access: fetched once, then read
// from the disk cache, also by a new process (a new manager on the same
// folder), whatever caching headers the server sent.
#include "TestHttpsBackend.h"

#include "core/config/Config.h"
#include "shared/providers/ImageNetworkFactory.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QTest>

using namespace dovrek;
using namespace dovrek::test;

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

    void untrustedServerIsRefused() {
        Config c = Config::instance();
        c.caFile.clear();
        Config::setInstance(c);
        m_server->on("GET", "/assets/other.png", ScriptedResponse::json(200, "x"));
        QCOMPARE(fetch(m_server->url("/assets/other.png")), QByteArray());
        QCOMPARE(m_server->requests("GET", "/assets/other.png").size(), 0);
    }
};

QTEST_GUILESS_MAIN(ImageCacheTest)
#include "ImageCacheTest.moc"
