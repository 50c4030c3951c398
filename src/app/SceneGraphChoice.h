#pragma once

#include <QString>

namespace dovrek {

// What the machine offers for drawing the windows.
struct DrawingFacts {
    // The environment already names a scene graph or a graphics API
    // (QT_QUICK_BACKEND, QSG_RHI_BACKEND): that choice stands.
    bool backendNamed = false;
    // The only renderer is a software rasterizer: Mesa's llvmpipe on a machine
    // without a GPU device or told to draw in software.
    bool softwareRasterizer = false;
    QString reason;
};

enum class SceneGraph { Accelerated, Software };

// A software rasterizer turns every draw state of a frame (flat colour,
// rounded antialiased rectangles, textures, text) into a shader it compiles at
// run time, and keeps none across starts: a window's first frame then costs
// far more than drawing it with Qt Quick's own software scene graph (QPainter
// into the window's backing store), which also holds no per-shader code or
// texture copies. Where a GPU draws, the accelerated scene graph stays.
SceneGraph chooseSceneGraph(const DrawingFacts &facts);

// Looks at this machine. devDir is where Linux puts its device nodes; tests
// point it elsewhere.
DrawingFacts lookAtDrawing(const QString &devDir = QStringLiteral("/dev"));

// Chooses the scene graph for this process's windows. Call before the QML
// engine is made: an engine made earlier keeps loading images for the other
// scene graph. Returns the choice in words, for the log.
QString prepareSceneGraph();

} // namespace dovrek
