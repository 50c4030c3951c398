// The baseline of the start-up benchmarks: a minimal Qt Quick window, started
// like the client and drawn with the scene graph the client picks on this
// machine, noting its first frame in the same log. With --other-scene-graph
// it draws with the other one (Qt's default where the client picks the
// software scene graph, the software one where it keeps the default), for a
// figure beside the bars.
#include "app/SceneGraphChoice.h"

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QSGRendererInterface>

#include <atomic>
#include <cstring>

Q_LOGGING_CATEGORY(lcStartup, "dovrek.startup", QtWarningMsg)

int main(int argc, char *argv[]) {
    const bool other = argc > 1 && std::strcmp(argv[1], "--other-scene-graph") == 0;
    QGuiApplication app(argc, argv);
    QString sceneGraph;
    if (!other) {
        sceneGraph = dovrek::prepareSceneGraph();
    } else if (dovrek::chooseSceneGraph(dovrek::lookAtDrawing()) ==
               dovrek::SceneGraph::Accelerated) {
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        sceneGraph = QStringLiteral("software (the other one)");
    } else {
        sceneGraph = QStringLiteral("Qt's default (the other one)");
    }
    qCInfo(lcStartup, "scene graph: %s", qPrintable(sceneGraph));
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
