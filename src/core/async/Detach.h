#pragma once

#include <QByteArray>
#include <QCoroTask>

namespace dovrek {

namespace detail {
// Logs the exception being handled (call it inside a catch block) as the
// failure of the detached task `what`: the error's kind and message only.
void logDetachedFailure(const QByteArray &what) noexcept;

template <typename T> QCoro::Task<> runDetached(QCoro::Task<T> task, QByteArray what) {
    try {
        co_await task;
    } catch (...) {
        logDetachedFailure(what);
    }
}
} // namespace detail

// Lets `task` run to its end with nobody awaiting it. The task has already
// started (QCoro tasks are eager) and goes on as before; what it throws is
// logged on "dovrek.async" under `what` and goes no further. Use it for every
// task whose caller does not wait for the result, so that the call site says so
// and no failure vanishes without a trace.
template <typename T> void detach(QCoro::Task<T> &&task, const char *what) {
    // Dropped on purpose: a QCoro task left by its caller frees its own
    // frame when it ends.
    static_cast<void>(detail::runDetached(std::move(task), QByteArray(what)));
}

} // namespace dovrek
