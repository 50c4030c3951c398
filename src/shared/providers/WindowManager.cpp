#include "WindowManager.h"

#include <QQuickWindow>
#include <QScreen>

namespace dovrek {

WindowManager *WindowManager::create(QQmlEngine *, QJSEngine *) {
    return new WindowManager;
}

void WindowManager::setTitleBarHidden(QQuickWindow *window, bool hidden) {
    if (!window || window->flags().testFlag(Qt::FramelessWindowHint) == hidden)
        return;
    const bool visible = window->isVisible();
    window->setFlag(Qt::FramelessWindowHint, hidden);
    // Changing the frame re-creates the native window, which hides it.
    if (visible && !window->isVisible())
        window->show();
}

void WindowManager::setMinimumSize(QQuickWindow *window, int width, int height) {
    if (window)
        window->setMinimumSize(QSize(width, height));
}

void WindowManager::setSize(QQuickWindow *window, int width, int height) {
    if (window)
        window->resize(width, height);
}

void WindowManager::setPosition(QQuickWindow *window, int x, int y) {
    if (window)
        window->setPosition(x, y);
}

void WindowManager::center(QQuickWindow *window) {
    if (!window || !window->screen())
        return;
    const QRect area = window->screen()->availableGeometry();
    window->setPosition(area.x() + (area.width() - window->width()) / 2,
                        area.y() + (area.height() - window->height()) / 2);
}

void WindowManager::maximize(QQuickWindow *window) {
    if (window)
        window->showMaximized();
}

void WindowManager::unmaximize(QQuickWindow *window) {
    if (window && isMaximized(window))
        window->showNormal();
}

bool WindowManager::isMaximized(QQuickWindow *window) {
    return window && window->windowStates().testFlag(Qt::WindowMaximized);
}

void WindowManager::minimize(QQuickWindow *window) {
    if (window)
        window->showMinimized();
}

void WindowManager::hide(QQuickWindow *window) {
    if (window)
        window->hide();
}

void WindowManager::startDrag(QQuickWindow *window) {
    if (window)
        window->startSystemMove();
}

} // namespace dovrek
