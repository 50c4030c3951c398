/*
 * Runs loads and lets only the newest one set the status, error and data.
 */
#include "AsyncCell.h"

#include "core/config/Error.h"

#include <QPointer>

namespace dovrek {

AsyncCell::AsyncCell(QObject *parent)
    : QObject(parent) {}

void AsyncCell::ensureStarted() {
    if (!m_started)
        reload();
}

void AsyncCell::reload() {
    m_started = true;
    run();
}

QCoro::Task<> AsyncCell::run() {
    const quint64 generation = ++m_generation;
    // A cell starts out as Loading, so its first load emits nothing here.
    if (m_status != Status::Loading) {
        m_status = Status::Loading;
        m_error.clear();
        emit changed();
    }
    // The cell may be destroyed while the load is suspended, so it is tested before any member is
    // touched.
    QPointer<AsyncCell> self(this);
    std::function<void()> publish;
    QString failure;
    bool failed = false;
    try {
        publish = co_await fetch();
    } catch (const Error &e) {
        failed = true;
        failure = e.message();
    } catch (const std::exception &e) {
        failed = true;
        failure = QString::fromUtf8(e.what());
    }
    if (!self || generation != self->m_generation)
        co_return;
    if (failed) {
        self->m_status = Status::Error;
        self->m_error = failure;
    } else {
        // Data goes in before the signal, so listeners read the new values.
        publish();
        self->m_status = Status::Data;
    }
    emit self->changed();
}

} // namespace dovrek
