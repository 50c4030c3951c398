#include "SceneGraphChoice.h"

#include <QDir>
#include <QFile>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QtGlobal>

namespace dovrek {

namespace {

bool named(const char *variable) {
    return !qEnvironmentVariableIsEmpty(variable);
}

} // namespace

SceneGraph chooseSceneGraph(const DrawingFacts &facts) {
    if (facts.backendNamed || !facts.softwareRasterizer)
        return SceneGraph::Accelerated;
    return SceneGraph::Software;
}

DrawingFacts lookAtDrawing(const QString &devDir) {
    DrawingFacts facts;
    facts.backendNamed = named("QT_QUICK_BACKEND") || named("QSG_RHI_BACKEND") ||
                         named("QMLSCENE_DEVICE");
#ifdef Q_OS_WIN
    // Windows keeps Qt's default (Direct3D 11, which falls back to WARP
    // without a display driver): the software scene graph cannot be checked
    // on the machines that build and test this client, where wine draws only
    // its windows' background.
    Q_UNUSED(devDir);
#else
    const QByteArray alwaysSoftware = qgetenv("LIBGL_ALWAYS_SOFTWARE");
    if (!alwaysSoftware.isEmpty() && alwaysSoftware != "0" && alwaysSoftware != "false") {
        facts.softwareRasterizer = true;
        facts.reason = QStringLiteral("LIBGL_ALWAYS_SOFTWARE is set");
    } else if (QDir(devDir + QStringLiteral("/dri"))
                   .entryList({QStringLiteral("renderD*"), QStringLiteral("card*")},
                              QDir::System | QDir::Files)
                   .isEmpty() &&
               !QFile::exists(devDir + QStringLiteral("/nvidiactl"))) {
        // Mesa draws with llvmpipe where it finds no GPU device to open
        // (NVIDIA's own driver may leave the DRM nodes out).
        facts.softwareRasterizer = true;
        facts.reason = QStringLiteral("no GPU device in %1").arg(devDir);
    }
#endif
    return facts;
}

QString prepareSceneGraph() {
    const DrawingFacts facts = lookAtDrawing();
    if (chooseSceneGraph(facts) == SceneGraph::Software) {
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        return QStringLiteral("software (%1)").arg(facts.reason);
    }
    return facts.backendNamed ? QStringLiteral("as named in the environment")
                              : QStringLiteral("accelerated");
}

} // namespace dovrek
