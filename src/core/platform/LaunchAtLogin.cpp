/*
 * Registers a program to start at login under the app name, in the registry on Windows and as a
 * .desktop file elsewhere. No state is cached: each operation goes to the registry or the file
 * again, so the next call sees outside changes. Outside Windows they share the path from
 * autostartFile().
 */
#include "LaunchAtLogin.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>

namespace dovrek {

namespace {
#ifdef Q_OS_WIN
const QString kRunKey =
    QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run");
#else
// Desktop entry Exec values quote arguments containing spaces and escape
// the characters the format reserves inside quotes.
QString desktopExecQuote(const QString &path) {
    // For example, /opt/a$b 5% becomes "/opt/a\$b 5%%", outer quotes included.
    QString escaped;
    for (const QChar c : path) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') ||
            c == QLatin1Char('\\'))
            escaped += QLatin1Char('\\');
        escaped += c;
    }
    // A literal percent sign is written doubled in Exec.
    escaped.replace(QLatin1Char('%'), QStringLiteral("%%"));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}
#endif
} // namespace

LaunchAtLogin::LaunchAtLogin(QString appName, QString executablePath)
    : m_appName(std::move(appName))
    , m_executablePath(std::move(executablePath)) {}

QString LaunchAtLogin::autostartFile() const {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/autostart/") + m_appName + QStringLiteral(".desktop");
}

bool LaunchAtLogin::enable() {
#ifdef Q_OS_WIN
    QSettings run(kRunKey, QSettings::NativeFormat);
    // The quotes keep a path with spaces together as one program name in the command line.
    run.setValue(m_appName,
                 QLatin1Char('"') + QDir::toNativeSeparators(m_executablePath) + QLatin1Char('"'));
    // QSettings may hold the value back, so sync() must come before status() can report a failed
    // write.
    run.sync();
    return run.status() == QSettings::NoError;
#else
    const QString file = autostartFile();
    if (!QDir().mkpath(QFileInfo(file).absolutePath()))
        return false;
    // QSaveFile replaces the entry only at commit(), so a failed write leaves an earlier entry
    // whole.
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    // Both values go in with one arg() call, so a "%2" inside the app name is not taken for a
    // placeholder.
    const QString entry = QStringLiteral("[Desktop Entry]\n"
                                         "Type=Application\n"
                                         "Name=%1\n"
                                         "Exec=%2\n"
                                         "X-GNOME-Autostart-enabled=true\n")
                              .arg(m_appName, desktopExecQuote(m_executablePath));
    out.write(entry.toUtf8());
    return out.commit();
#endif
}

bool LaunchAtLogin::disable() {
#ifdef Q_OS_WIN
    QSettings run(kRunKey, QSettings::NativeFormat);
    run.remove(m_appName);
    return true;
#else
    const QString file = autostartFile();
    // An entry that is already gone counts as success.
    return !QFile::exists(file) || QFile::remove(file);
#endif
}

// Tests presence only; the stored path is not compared with m_executablePath.
bool LaunchAtLogin::isEnabled() const {
#ifdef Q_OS_WIN
    QSettings run(kRunKey, QSettings::NativeFormat);
    return run.contains(m_appName);
#else
    return QFile::exists(autostartFile());
#endif
}

} // namespace dovrek
