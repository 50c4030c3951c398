#pragma once

#include <QAbstractSocket>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <coroutine>

namespace dovrek {

// Lets a coroutine wait for whatever a socket does next: data to read, bytes
// written, a change of state or an error.
//
// QCoro's signal waits are not used for this: they deliver through queued
// calls that Qt still makes after the connection is gone, so a signal
// emitted twice before the loop turns resumes the coroutine twice, and one
// that comes after a timeout resumes a finished wait. Here the socket's
// signals are taken directly, and the single resumption runs from a timer of
// this object's own, which stopping cancels for certain.
class SocketActivity : public QObject {
    Q_OBJECT
public:
    explicit SocketActivity(QAbstractSocket *socket);

    class Awaiter {
    public:
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> waiter);
        // True on activity, false when the timeout passed first.
        bool await_resume() const noexcept { return m_activity->m_fired; }

    private:
        friend class SocketActivity;
        Awaiter(SocketActivity *activity, std::chrono::milliseconds timeout)
            : m_activity(activity)
            , m_timeout(timeout) {}
        SocketActivity *m_activity;
        std::chrono::milliseconds m_timeout;
    };

    // co_await next(timeout): resumes once, on the next activity or when the
    // timeout (negative: none) has passed. This object must outlive the wait.
    Awaiter next(std::chrono::milliseconds timeout) { return Awaiter(this, timeout); }

private:
    void activity();
    void timedOut();
    void resumeWaiter();

    std::coroutine_handle<> m_waiter;
    bool m_fired = false;
    QTimer m_timeout;
    QTimer m_resume;
};

} // namespace dovrek
