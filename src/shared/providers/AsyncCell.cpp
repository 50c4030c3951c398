#include "AsyncCell.h"

#include "core/async/Detach.h"
#include "core/config/Error.h"

#include <QPointer>

namespace dovrek {

AsyncCell::AsyncCell(QObject *parent, Reloading reloading)
    : QObject(parent)
    , m_reloading(reloading) {}

void AsyncCell::ensureStarted() {
    if (!m_started)
        reload();
}

void AsyncCell::reload() {
    m_started = true;
    detach(run(m_reloading == Reloading::Quiet), "cell load");
}

void AsyncCell::refresh() {
    m_started = true;
    detach(run(true), "cell refresh");
}

QCoro::Task<> AsyncCell::run(bool quiet) {
    // If load 1 is still waiting when load 2 starts, the counter is 2, so load 1 finds 1 != 2 and
    // publishes nothing.
    const quint64 generation = ++m_generation;
    if (!quiet)
        setStatus(Status::Loading, QString());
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
    // Gone, or overtaken by a newer load: this outcome is stale.
    if (!self || generation != self->m_generation)
        co_return;
    if (failed) {
        self->setStatus(Status::Error, failure);
    } else {
        if (publish)
            publish();
        self->setStatus(Status::Ready, QString());
    }
    emit self->delivered();
}

void AsyncCell::setStatus(Status status, const QString &error) {
    // A quiet reload from Ready to Ready stops here without a signal; delivered() still tells
    // watchers about it.
    if (status == m_status && error == m_error)
        return;
    m_status = status;
    m_error = error;
    emit statusChanged();
}

} // namespace dovrek
