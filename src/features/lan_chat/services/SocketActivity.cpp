/*
 * Merges a socket's signals and an optional timeout into a single resumption of a waiting
 * coroutine. Suspending stores the handle; the first signal or the timeout records the outcome and
 * starts a zero-interval timer, which resumes the coroutine from the event loop. There is room for
 * one waiter at a time.
 */
#include "SocketActivity.h"

namespace dovrek {

SocketActivity::SocketActivity(QAbstractSocket *socket) {
    m_timeout.setSingleShot(true);
    m_resume.setSingleShot(true);
    m_resume.setInterval(0);
    connect(&m_timeout, &QTimer::timeout, this, &SocketActivity::timedOut);
    connect(&m_resume, &QTimer::timeout, this, &SocketActivity::resumeWaiter);
    connect(socket, &QAbstractSocket::readyRead, this, &SocketActivity::activity);
    connect(socket, &QAbstractSocket::bytesWritten, this, &SocketActivity::activity);
    connect(socket, &QAbstractSocket::stateChanged, this, &SocketActivity::activity);
    connect(socket, &QAbstractSocket::errorOccurred, this, &SocketActivity::activity);
}

void SocketActivity::Awaiter::await_suspend(std::coroutine_handle<> waiter) {
    SocketActivity *a = m_activity;
    a->m_waiter = waiter;
    a->m_fired = false;
    if (m_timeout.count() >= 0)
        a->m_timeout.start(m_timeout);
}

void SocketActivity::activity() {
    // A signal with nobody waiting is dropped, so callers check the socket's state before they
    // wait. Once m_resume runs, the outcome is settled.
    if (!m_waiter || m_resume.isActive())
        return;
    m_fired = true;
    m_timeout.stop();
    // Resume from the event loop, not from inside the socket's own signal.
    m_resume.start();
}

void SocketActivity::timedOut() {
    if (!m_waiter || m_resume.isActive())
        return;
    m_fired = false;
    m_resume.start();
}

void SocketActivity::resumeWaiter() {
    m_timeout.stop();
    // Emptied before resuming, because the coroutine may register its next wait inside resume().
    if (const std::coroutine_handle<> waiter = std::exchange(m_waiter, {}))
        waiter.resume(); // may destroy this object; nothing touches it afterwards
}

} // namespace dovrek
