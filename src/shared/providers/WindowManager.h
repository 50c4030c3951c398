#pragma once

#include <QObject>
#include <QQuickWindow>
#include <QtQml/qqmlregistration.h>

namespace dovrek {

// Window operations for the screens (QML singleton `WindowManager`):
// the platform title bar, sizes and position, maximise, minimise, the main
// window's close and moving the window by dragging. Sizes and positions are
// logical pixels.
class WindowManager : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    Q_INVOKABLE static void setTitleBarHidden(QQuickWindow *window, bool hidden);
    Q_INVOKABLE static void setMinimumSize(QQuickWindow *window, int width, int height);
    Q_INVOKABLE static void setSize(QQuickWindow *window, int width, int height);
    Q_INVOKABLE static void setPosition(QQuickWindow *window, int x, int y);
    Q_INVOKABLE static void center(QQuickWindow *window);
    Q_INVOKABLE static void maximize(QQuickWindow *window);
    Q_INVOKABLE static void unmaximize(QQuickWindow *window);
    Q_INVOKABLE static bool isMaximized(QQuickWindow *window);
    Q_INVOKABLE static void minimize(QQuickWindow *window);
    // What closing the main window does: hides it when the tray can bring
    // it back, and otherwise minimises it, so it never vanishes for good.
    Q_INVOKABLE static void closeToBackground(QQuickWindow *window);
    Q_INVOKABLE static void startDrag(QQuickWindow *window);
};

} // namespace dovrek
