#include "Process.h"

#include "core/config/Error.h"

#include <QCoroSignal>
#include <QDir>
#include <QProcess>

#include <memory>

namespace dovrek::Process {

void startDetached(const QString &program, const QStringList &arguments,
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
}

QCoro::Task<int> run(const QString &program, const QStringList &arguments,
                     const QString &workingDirectory) {
    // The coroutine resumes inside the process's own signal; deleting it there
    // would pull the object from under its emitter.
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

    const QString name = QDir::toNativeSeparators(program);
    process->start();
    // A program that cannot start reports it asynchronously (NotRunning plus
    // an error); one that runs passes through Running. No deadline for the
    // exit: an uninstaller may legitimately take its time.
    bool started = false;
    while (process->state() != QProcess::NotRunning) {
        started = started || process->state() == QProcess::Running;
        co_await qCoro(process.get(), &QProcess::stateChanged);
    }
    if (!started && process->error() == QProcess::FailedToStart)
        throw Error(Error::Kind::Process,
                    QStringLiteral("Cannot start %1: %2").arg(name, process->errorString()));
    co_return process->exitCode();
}

} // namespace dovrek::Process
