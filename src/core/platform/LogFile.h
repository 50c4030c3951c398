#pragma once

#include <QString>

namespace dovrek {

// Keeps the process's log in a file as well: a GUI program on Windows has no console, and a
// user's log is what support asks for. The file is started afresh when it has grown past
// `limitBytes` (the previous one is kept as "<path>.1"). Messages still go where Qt sends them
// (stderr, or the debugger on Windows). What reaches the log is already masked by its writers.
void startLogFile(const QString &path, qint64 limitBytes = 1024 * 1024);

} // namespace dovrek
