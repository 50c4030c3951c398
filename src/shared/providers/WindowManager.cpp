/*
 * Carries out window operations for QML on the window passed in. The functions keep no state of
 * their own and do nothing on a null window; several compare with the window's current state first
 * and skip a call that would change nothing.
 */
#include "WindowManager.h"

#include "core/platform/Tray.h"

#include <QQuickWindow>
#include <QScreen>

namespace dovrek {

void WindowManager::setTitleBarHidden(QQuickWindow *window, bool hidden) {
    if (!window || window->flags().testFlag(Qt::FramelessWindowHint) == hidden)
        return;
    // Read before the flag changes, so that a window that was already hidden is not shown
    // afterwards.
    const bool visible = window->isVisible();
    window->setFlag(Qt::FramelessWindowHint, hidden);
    // Changing the frame re-creates the native window, which hides it.
    if (visible && !window->isVisible())
        window->show();
}

void WindowManager::setMinimumSize(QQuickWindow *window, int width, int height) {
    if (window && window->minimumSize() != QSize(width, height))
        window->setMinimumSize(QSize(width, height));
}

// Unchanged sizes and positions are not sent again: every change makes the
// window manager re-configure the window, which delays its next frame.
void WindowManager::setSize(QQuickWindow *window, int width, int height) {
    if (window && window->size() != QSize(width, height))
        window->resize(width, height);
}

void WindowManager::setPosition(QQuickWindow *window, int x, int y) {
    if (window && window->position() != QPoint(x, y))
        window->setPosition(x, y);
}

void WindowManager::center(QQuickWindow *window) {
    if (!window || !window->screen())
        return;
    const QRect area = window->screen()->geometry();
    // The screen's own origin matters on a second monitor: an 800 x 600 window on a 1920 x 1080
    // screen that starts at 1920, 0 goes to 1920 + 560 = 2480 and 0 + 240 = 240.
    setPosition(window, area.x() + (area.width() - window->width()) / 2,
                area.y() + (area.height() - window->height()) / 2);
}

void WindowManager::maximize(QQuickWindow *window) {
    if (window)
        window->showMaximized();
}

void WindowManager::unmaximize(QQuickWindow *window) {
    // Without the check, showNormal() would also take a minimised or full-screen window out of its
    // state.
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

void WindowManager::closeToBackground(QQuickWindow *window) {
    if (!window)
        return;
    if (Tray::isAvailable())
        window->hide();
    else
        window->showMinimized();
}

void WindowManager::startDrag(QQuickWindow *window) {
    if (window)
        window->startSystemMove();
}

} // namespace dovrek
