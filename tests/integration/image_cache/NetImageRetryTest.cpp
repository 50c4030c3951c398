// A picture that failed to load while the store's backend was out of reach
// is asked for again once the backend answers, and then shows; one that
// shows is left alone.
#include "TestHttpsBackend.h"

#include "app/QmlModules.h"
#include "core/config/Config.h"
#include "shared/providers/ImageNetworkFactory.h"
#include "shared/providers/StoreConnection.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QTest>

DOVREK_IMPORT_STORE_QML_MODULES()

using namespace dovrek;
using namespace dovrek::test;

namespace {

// Encodes a real 8 by 8 picture in memory, because the image element has to decode the body before
// its status can reach kReady. A made-up body would end in kError even with status 200.
ScriptedResponse png() {
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    ScriptedResponse answer = ScriptedResponse::json(200, bytes);
    answer.contentType = "image/png";
    return answer;
}

// QQuickImageBase::Status
constexpr int kReady = 1;
// The tests read the status through property(), which gives a plain number. The states between are
// 0 for nothing to load and 2 for loading.
constexpr int kError = 3;

} // namespace

class NetImageRetryTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<TestHttpsBackend> m_server;
    // Declared before the engine, which keeps a bare pointer to it. Members are destroyed in
    // reverse order, so the engine goes first.
    std::unique_ptr<ImageNetworkFactory> m_images;
    std::unique_ptr<QQmlEngine> m_engine;

    // Returns as soon as the element exists, while its picture may still be loading, so callers
    // poll the status. The caller owns the item; it is null when the QML cannot be built, with the
    // reason printed.
    std::unique_ptr<QQuickItem> image(const QString &path) {
        QQmlComponent component(m_engine.get());
        component.setData(QStringLiteral("import QtQuick\nimport Dovrek.Widgets\n"
                                         "NetImage { width: 8; height: 8; address: \"%1\" }")
                              .arg(m_server->url(path).toString())
                              .toUtf8(),
                          QUrl());
        std::unique_ptr<QQuickItem> item(qobject_cast<QQuickItem *>(component.create()));
        if (!item)
            qWarning("%s", qPrintable(component.errorString()));
        return item;
    }

private slots:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        m_server = std::make_unique<TestHttpsBackend>(m_dir.filePath("ca"));
        QVERIFY2(m_server->isValid(), qPrintable(m_server->error()));
        Config::setInstance(m_server->clientConfig(Config::instance()));
        m_images = std::make_unique<ImageNetworkFactory>(m_dir.filePath("cache"));
        m_engine = std::make_unique<QQmlEngine>();
        m_engine->addImportPath(QStringLiteral("qrc:/"));
        // Has to be set before the engine makes its first request.
        m_engine->setNetworkAccessManagerFactory(m_images.get());
    }

    void failedImageRetriedWhenTheStoreIsBack() {
        m_server->on("GET", "/assets/icon.png", ScriptedResponse::json(503, "{}"));
        m_server->on("GET", "/assets/banner.png", png());
        const auto failing = image("/assets/icon.png");
        const auto shown = image("/assets/banner.png");
        QVERIFY(failing && shown);
        QTRY_COMPARE(failing->property("status").toInt(), kError);
        QTRY_COMPARE(shown->property("status").toInt(), kReady);
        // The failure by itself leads to no second request. This count of 1 is the base for the 2
        // expected at the end.
        QCOMPARE(m_server->requests("GET", "/assets/icon.png").size(), 1);

        // Nothing asks again while the store stays out of reach.
        StoreConnection *connection = storeConnectionProvider();
        connection->reportUnreachable();
        QVERIFY(connection->offline());
        // From here on a request would get the picture, so a retry made too early would turn the
        // item ready and fail the check after the wait.
        m_server->on("GET", "/assets/icon.png", png());
        QTest::qWait(300);
        QCOMPARE(failing->property("status").toInt(), kError);

        // The first answer of any call brings the store back, and the picture.
        connection->reportReached();
        QVERIFY(!connection->offline());
        QTRY_COMPARE(failing->property("status").toInt(), kReady);
        QCOMPARE(m_server->requests("GET", "/assets/icon.png").size(), 2);
        QCOMPARE(shown->property("status").toInt(), kReady);
        // Still the one request from the start: coming back online does not reload a picture that
        // already shows.
        QCOMPARE(m_server->requests("GET", "/assets/banner.png").size(), 1);
    }
};

// The application is created before the test object and so outlives the QML engine the test owns.
int main(int argc, char **argv) {
    QGuiApplication app(argc, argv);
    NetImageRetryTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "NetImageRetryTest.moc"
