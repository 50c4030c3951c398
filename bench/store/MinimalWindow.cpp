// The baseline of the start-up benchmark: a minimal Qt Quick window, started
// like the client, noting its first frame in the same log.
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QQmlApplicationEngine>
#include <QQuickWindow>

#include <atomic>

Q_LOGGING_CATEGORY(lcStartup, "dovrek.startup", QtWarningMsg)

int main(int argc, char *argv[]) {
    QGuiApplication app(argc, argv);
    QQmlApplicationEngine engine;
    engine.loadData(R"(
import QtQuick
Window {
    width: 1280; height: 800; visible: true; color: "#09090F"
    Text { anchors.centerIn: parent; text: "Dovrek"; color: "white"; font.pixelSize: 40 }
}
)");
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().value(0));
    if (!window)
        return 1;
    // Noted on the render thread as the frame is swapped, as the client notes its own.
    auto *done = new std::atomic<bool>(false);
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [done] {
            if (!done->exchange(true))
                qCInfo(lcStartup, "first frame: minimal");
        },
        Qt::DirectConnection);
    return app.exec();
}
