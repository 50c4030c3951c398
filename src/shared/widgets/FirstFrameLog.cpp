/*
 * Logs the screen's name once, at the first frame swapped after a scene sync. Entering a window
 * connects two direct handlers to it: one sets `synced`, the other logs and sets `done`. Both hold
 * the shared Watch and not the item, so a handler still running keeps its data alive.
 */
#include "FirstFrameLog.h"

#include <QLoggingCategory>
#include <QMutex>
#include <QQuickWindow>

#include <atomic>

namespace dovrek {

namespace {
Q_LOGGING_CATEGORY(lcStartup, "dovrek.startup", QtWarningMsg)
} // namespace

// Shared with the render thread's handlers, which may still run while the
// item goes away.
struct FirstFrameLog::Watch {
    QMutex mutex;
    QString screen;
    std::atomic<bool> synced{false};
    std::atomic<bool> done{false};
    QMetaObject::Connection sync;
    QMetaObject::Connection swap;
};

FirstFrameLog::FirstFrameLog(QQuickItem *parent)
    : QQuickItem(parent)
    , m_watch(std::make_shared<Watch>()) {}

FirstFrameLog::~FirstFrameLog() {
    QObject::disconnect(m_watch->sync);
    QObject::disconnect(m_watch->swap);
}

QString FirstFrameLog::screen() const {
    QMutexLocker lock(&m_watch->mutex);
    return m_watch->screen;
}

void FirstFrameLog::setScreen(const QString &screen) {
    {
        QMutexLocker lock(&m_watch->mutex);
        if (m_watch->screen == screen)
            return;
        m_watch->screen = screen;
    }
    // Emitted after the lock is released: a slot that calls screen() takes the same non-recursive
    // mutex and would otherwise deadlock.
    emit screenChanged();
}

void FirstFrameLog::itemChange(ItemChange change, const ItemChangeData &data) {
    if (change == ItemSceneChange)
        watch(data.window);
    QQuickItem::itemChange(change, data);
}

void FirstFrameLog::watch(QQuickWindow *window) {
    QObject::disconnect(m_watch->sync);
    QObject::disconnect(m_watch->swap);
    if (!window || m_watch->done)
        return;
    const std::shared_ptr<Watch> state = m_watch;
    m_watch->sync = connect(
        window, &QQuickWindow::afterSynchronizing, window, [state] { state->synced = true; },
        Qt::DirectConnection);
    m_watch->swap = connect(
        window, &QQuickWindow::frameSwapped, window,
        [state] {
            // A swap before the sync returns without touching `done`. The first one after it gets
            // false from exchange and logs; later ones get true and return.
            if (!state->synced || state->done.exchange(true))
                return;
            QMutexLocker lock(&state->mutex);
            qCInfo(lcStartup, "first frame: %s", qPrintable(state->screen));
        },
        Qt::DirectConnection);
}

} // namespace dovrek
