/*
 * The window's next frame swap and a timer share one heap-held job; whichever handler runs first
 * on the context's thread takes it out, and the later one finds nothing to run.
 */
#include "FirstFrame.h"

#include <QQuickWindow>
#include <QTimer>

#include <memory>
#include <utility>

namespace dovrek {

void afterFirstFrame(QQuickWindow *window, QObject *context, std::function<void()> work,
                     std::chrono::milliseconds limit) {
    struct Pending {
        std::function<void()> work;
        QMetaObject::Connection frame;
    };
    auto pending = std::make_shared<Pending>(Pending{std::move(work), {}});
    auto run = [pending] {
        QObject::disconnect(pending->frame);
        if (auto work = std::exchange(pending->work, nullptr))
            work();
    };
    // frameSwapped may come from the render thread: queued onto the context's.
    pending->frame =
        QObject::connect(window, &QQuickWindow::frameSwapped, context, run, Qt::QueuedConnection);
    // Both handlers are bound to the context: if it is destroyed first, the work is dropped.
    QTimer::singleShot(limit, context, run);
}

} // namespace dovrek
