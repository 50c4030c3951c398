#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>

namespace dovrek::Process {

// Starts a program that keeps running on its own. Every argument reaches the
// program as one argument, spaces included (Qt quotes them for the Windows
// command line). Throws Error(Kind::Process) when the program cannot start.
// Yields the new process's id.
qint64 startDetached(const QString &program, const QStringList &arguments,
                     const QString &workingDirectory);

// Runs a program, discards its output and waits for it to exit; the exit code
// is returned (a crash counts as an exit). Throws Error(Kind::Process) when
// the program cannot start.
QCoro::Task<int> run(const QString &program, const QStringList &arguments,
                     const QString &workingDirectory = {});

} // namespace dovrek::Process
