#include "SceneGraphChoice.h"

#include <QDir>
#include <QFile>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QtGlobal>

#ifdef Q_OS_WIN
#include <dxgi.h>
#include <wrl/client.h>
#endif

namespace dovrek {

namespace {

bool named(const char *variable) {
    return !qEnvironmentVariableIsEmpty(variable);
}

#ifdef Q_OS_WIN
// The adapters DXGI lists: a machine with no display driver lists only the
// Basic Render Driver, which rasterizes on the CPU.
bool onlySoftwareAdapters(QString &reason) {
    Microsoft::WRL::ComPtr<IDXGIFactory1> factory;
    if (FAILED(CreateDXGIFactory1(__uuidof(IDXGIFactory1),
                                  reinterpret_cast<void **>(factory.GetAddressOf()))))
        return false;
    constexpr UINT kMicrosoft = 0x1414;
    constexpr UINT kBasicRenderDriver = 0x8c;
    bool any = false;
    Microsoft::WRL::ComPtr<IDXGIAdapter1> adapter;
    for (UINT i = 0; factory->EnumAdapters1(i, adapter.ReleaseAndGetAddressOf()) == S_OK; ++i) {
        DXGI_ADAPTER_DESC1 desc{};
        if (FAILED(adapter->GetDesc1(&desc)))
            continue;
        any = true;
        const bool software = (desc.Flags & DXGI_ADAPTER_FLAG_SOFTWARE) ||
                              (desc.VendorId == kMicrosoft && desc.DeviceId == kBasicRenderDriver);
        if (!software)
            return false;
    }
    if (any)
        reason = QStringLiteral("only the Basic Render Driver");
    return any;
}
#endif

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
    Q_UNUSED(devDir);
    facts.softwareRasterizer = onlySoftwareAdapters(facts.reason);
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
