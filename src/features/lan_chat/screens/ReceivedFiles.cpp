#include "ReceivedFiles.h"

#include "features/lan_chat/services/StoredFileName.h"

#include "core/platform/Process.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QUrl>

namespace dovrek {

bool ReceivedFiles::canRunCode(const QString &fileName) {
    static const QSet<QString> kRunnable = {
        // Windows programs, installers and libraries
        "exe", "com", "scr", "pif", "cpl", "msi", "msp", "mst", "msix", "msixbundle", "appx",
        "appxbundle", "appinstaller", "application", "appref-ms", "gadget", "dll", "ocx", "sys",
        "drv",
        // scripts and script hosts
        "bat", "cmd", "ps1", "psm1", "psd1", "ps1xml", "psc1", "vb", "vbs", "vbe", "js", "jse",
        "ws", "wsf", "wsc", "wsh", "hta", "sct", "msc", "mshxml", "py", "pyw", "pl", "rb", "sh",
        "ksh", "bash", "command", "jar", "jnlp",
        // shortcuts and settings that point at or run something
        "lnk", "url", "scf", "inf", "reg", "chm", "hlp", "settingcontent-ms", "library-ms",
        "search-ms", "searchconnector-ms", "desktop", "website", "xbap",
        // containers whose content would lose the "from another computer" mark
        "iso", "img", "vhd", "vhdx",
        // other systems' programs
        "app", "appimage", "run", "bin", "deb", "rpm", "pkg", "dmg"};
    QString name = fileName;
    // Windows ignores trailing dots and spaces: "a.exe. " runs as a program.
    while (name.endsWith(QLatin1Char('.')) || name.endsWith(QLatin1Char(' ')))
        name.chop(1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return false;
    return kRunnable.contains(name.mid(dot + 1).toLower());
}

ReceivedFiles::Action ReceivedFiles::actionFor(const QString &storageDir, const QString &path) {
    const QFileInfo info(path);
    // A received Windows shortcut (.lnk) is a file of its own here: QFileInfo follows it like a
    // link, so it counts as neither a plain file nor a symbolic link.
    if (path.isEmpty() || !StoredFileName::isDirectlyInside(storageDir, path) ||
        !(info.isFile() || info.isShortcut()) || info.isSymbolicLink())
        return Action::Refuse;
    return canRunCode(info.fileName()) ? Action::Reveal : Action::Open;
}

bool ReceivedFiles::reveal(const QString &path) {
#ifdef Q_OS_WIN
    try {
        Process::startDetached(QStringLiteral("explorer.exe"),
                               {QStringLiteral("/select,"), QDir::toNativeSeparators(path)},
                               QString());
        return true;
    } catch (...) {
        return false;
    }
#else
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
#endif
}

bool ReceivedFiles::open(const QString &path) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

} // namespace dovrek
