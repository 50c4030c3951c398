#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

namespace dovrek::OpenApp {

// The program that opens an installed application: the first ".exe" file in
// its directory (by name, ignoring case) that is not an uninstaller
// ("unins..."), else "app.exe", else "main.exe". None when nothing fits or
// the directory cannot be examined.
std::optional<QString> chooseProgram(const QString &installedPath);

// Starts the chosen program with no arguments in the install directory,
// without waiting for it. Yields false when there is nothing to start;
// throws Error(Kind::Process) when the program cannot be started.
QCoro::Task<bool> openApp(QString installedPath);

} // namespace dovrek::OpenApp
