#include "Process.h"

#include "core/config/Error.h"

#include <QDir>
#include <QProcess>
#include <QTimer>

#include <coroutine>
#include <memory>

namespace dovrek::Process {

qint64 startDetached(const QString &program, const QStringList &arguments,
                     const QString &workingDirectory) {
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setWorkingDirectory(workingDirectory);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    qint64 pid = 0;
    if (!process.startDetached(&pid))
        throw Error(Error::Kind::Process,
                    QStringLiteral("Cannot start %1: %2")
                        .arg(QDir::toNativeSeparators(program), process.errorString()));
    return pid;
}

namespace {

// Lets a coroutine wait for a process to end: resumes it once, when the
// process has finished or failed to start. QCoro's signal wait is not used:
// it resumes through a queued call per emission, so a quick program whose
// start and end arrive in one turn of the loop would resume the coroutine
// twice. The one resumption runs from this object's own timer, not from
// inside the process's signal.
class ProcessEnd : public QObject {
public:
    explicit ProcessEnd(QProcess *process)
        : QObject(process)
        , m_process(process) {
        m_resume.setSingleShot(true);
        m_resume.setInterval(0);
        connect(&m_resume, &QTimer::timeout, this, &ProcessEnd::resumeWaiter);
        connect(process, &QProcess::finished, this, &ProcessEnd::ended);
        connect(process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart)
                ended();
        });
    }

    struct Awaiter {
        ProcessEnd *end;
        bool await_ready() const noexcept {
            return end->m_process->state() == QProcess::NotRunning;
        }
        void await_suspend(std::coroutine_handle<> waiter) { end->m_waiter = waiter; }
        void await_resume() const noexcept {}
    };
    // co_await wait(): resumes once the process has ended or failed to start.
    Awaiter wait() { return Awaiter{this}; }

private:
    void ended() {
        if (m_waiter)
            m_resume.start();
    }
    void resumeWaiter() {
        if (const std::coroutine_handle<> waiter = std::exchange(m_waiter, {}))
            waiter.resume();
    }

    QProcess *m_process;
    std::coroutine_handle<> m_waiter;
    QTimer m_resume;
};

} // namespace

QCoro::Task<int> run(const QString &program, const QStringList &arguments,
                     const QString &workingDirectory) {
    // The coroutine resumes from the timer of the process's child waiter;
    // deleting the process there would pull that timer from under its signal.
    const auto deleteLater = [](QProcess *p) {
        p->deleteLater();
    };
    std::unique_ptr<QProcess, decltype(deleteLater)> process(new QProcess, deleteLater);
    process->setProgram(program);
    process->setArguments(arguments);
    if (!workingDirectory.isEmpty())
        process->setWorkingDirectory(workingDirectory);
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    process->setStandardInputFile(QProcess::nullDevice());

    // Listening before the start: a program that cannot start may say so
    // from inside start(). No deadline for the exit: an uninstaller may
    // legitimately take its time.
    auto *end = new ProcessEnd(process.get());
    process->start();
    co_await end->wait();
    if (process->error() == QProcess::FailedToStart)
        throw Error(Error::Kind::Process,
                    QStringLiteral("Cannot start %1: %2")
                        .arg(QDir::toNativeSeparators(program), process->errorString()));
    co_return process->exitCode();
}

} // namespace dovrek::Process
