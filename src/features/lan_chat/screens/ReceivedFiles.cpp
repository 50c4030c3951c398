#include "ReceivedFiles.h"

#include "features/lan_chat/services/StoredFileName.h"

#include "core/platform/Process.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QUrl>

namespace dovrek {

bool ReceivedFiles::opensDirectly(const QString &fileName) {
    // Formats whose usual applications show them without running anything
    // from them. Left out on purpose: formats that carry macros or scripts
    // (.doc, .xls, .ppt, .docm, .rtf with its embedded objects, .html,
    // .svg, .mht) and archives, whose tools may drop the "from another
    // computer" mark.
    static const QSet<QString> kInert = {
        // text and documents
        "txt", "log", "md", "csv", "tsv", "pdf", "docx", "xlsx", "pptx", "odt", "ods", "odp",
        "epub",
        // pictures
        "png", "jpg", "jpeg", "gif", "bmp", "webp", "tif", "tiff", "heic", "heif", "avif",
        // sound
        "mp3", "wav", "ogg", "oga", "opus", "flac", "m4a", "aac", "wma",
        // video
        "mp4", "m4v", "mkv", "webm", "avi", "mov", "wmv", "mpg", "mpeg", "3gp"};
    QString name = fileName;
    // Windows ignores trailing dots and spaces: "a.exe. " runs as a program.
    while (name.endsWith(QLatin1Char('.')) || name.endsWith(QLatin1Char(' ')))
        name.chop(1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return false;
    return kInert.contains(name.mid(dot + 1).toLower());
}

ReceivedFiles::Action ReceivedFiles::actionFor(const QString &storageDir, const QString &path) {
    const QFileInfo info(path);
    // A received Windows shortcut (.lnk) is a file of its own here: QFileInfo follows it like a
    // link, so it counts as neither a plain file nor a symbolic link.
    if (path.isEmpty() || !StoredFileName::isDirectlyInside(storageDir, path) ||
        !(info.isFile() || info.isShortcut()) || info.isSymbolicLink())
        return Action::Refuse;
    return opensDirectly(info.fileName()) ? Action::Open : Action::Reveal;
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
