#pragma once

#include <QObject>

#include <chrono>
#include <functional>

class QQuickWindow;

namespace dovrek {

// Runs `work` once on `context`'s thread, after `window` has put its first
// frame on screen, so that start-up work the first frame does not need stays
// out of its way. A window that shows no frame within `limit` (hidden,
// covered) does not hold the work back longer than that.
void afterFirstFrame(QQuickWindow *window, QObject *context, std::function<void()> work,
                     std::chrono::milliseconds limit = std::chrono::seconds(1));

} // namespace dovrek
