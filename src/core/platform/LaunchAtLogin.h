#pragma once

#include <QString>

namespace dovrek {

// Starts the client when the user logs in: an XDG autostart entry on Linux,
// the per-user Run key on Windows. The registration names the executable
// only, without arguments, so a start at login is a main-mode start.
class LaunchAtLogin {
public:
    LaunchAtLogin(QString appName, QString executablePath);

    bool enable();
    bool disable();
    bool isEnabled() const;

    // Where the Linux autostart entry lives (for tests and diagnostics).
    QString autostartFile() const;

private:
    QString m_appName;
    QString m_executablePath;
};

} // namespace dovrek
