/*
 * Builds the folders the program works in as path strings, and reports failure as an empty string
 * or false. privateTempDir tries its candidates in order through makePrivateDir, which creates
 * what is missing and leaves the verdict to isPrivateDir, so a folder found and a folder just made
 * pass the same test. Its last resort is remembered in a static for later calls.
 */
#include "Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace dovrek::Paths {

QString join(const QString &a, const QString &b) {
    const QChar sep = QDir::separator();
    if (a.isEmpty())
        return b;
    if (a.endsWith(sep))
        return a + b;
    return a + sep + b;
}

QString join(std::initializer_list<QString> parts) {
    QString out;
    // The first piece is taken unchanged while out is empty: /home/u/.cache, Dovrek and tmp give
    // /home/u/.cache/Dovrek/tmp.
    for (const QString &p : parts)
        out = join(out, p);
    return out;
}

QString appSupportDir() {
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        return {};
    const QString dir = join(QDir::toNativeSeparators(base), QStringLiteral("Dovrek"));
    if (!QDir().mkpath(dir))
        return {};
    return dir;
}

QString tempDir() {
    return QDir::toNativeSeparators(QDir::tempPath());
}

bool isPrivateDir(const QString &path) {
#ifdef Q_OS_WIN
    const QFileInfo info(path);
    return info.isDir() && !info.isSymLink();
#else
    struct stat status {};
    // lstat does not follow a link, so a link to a folder fails S_ISDIR. Mode 0755 leaves 0055
    // after the mask and is refused; 0700 leaves 0.
    return lstat(QFile::encodeName(path).constData(), &status) == 0 && S_ISDIR(status.st_mode) &&
           status.st_uid == geteuid() && (status.st_mode & (S_IRWXG | S_IRWXO)) == 0;
#endif
}

bool makePrivateDir(const QString &path) {
    const QFileInfo info(path);
    // exists() follows links and is false for a dangling one, so the link test is what keeps
    // creation away from it.
    if (!info.exists() && !info.isSymLink()) {
        // The parents as usual, the folder itself private from its first moment.
        if (!QDir().mkpath(info.absolutePath()))
            return false;
        // The result can be ignored: if another process made the folder meanwhile, the check below
        // decides.
        QDir().mkdir(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    return isPrivateDir(path);
}

QString privateTempDir() {
#ifdef Q_OS_WIN
    return tempDir();
#else
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    QStringList candidates;
    if (!cache.isEmpty())
        candidates << join({cache, QStringLiteral("Dovrek"), QStringLiteral("tmp")});
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) && isPrivateDir(runtime))
        candidates << join(runtime, QStringLiteral("Dovrek"));
    for (const QString &dir : std::as_const(candidates)) {
        if (makePrivateDir(dir))
            return dir;
    }
    // Both places are taken by folders that are not the user's alone: one
    // made now, kept for the rest of the run.
    static QString fresh;
    // Makes the same folder again if it was deleted since the last call.
    if (!fresh.isEmpty() && makePrivateDir(fresh))
        return fresh;
    fresh.clear();
    if (!cache.isEmpty()) {
        for (int i = 0; i < 8 && fresh.isEmpty(); ++i) {
            const QString dir =
                join({cache, QStringLiteral("Dovrek"),
                      QStringLiteral("tmp-") +
                          QString::number(QRandomGenerator::system()->generate64(), 36)});
            if (makePrivateDir(dir))
                fresh = dir;
        }
    }
    return fresh;
#endif
}

QString executableDir() {
    return QDir::toNativeSeparators(QCoreApplication::applicationDirPath());
}

} // namespace dovrek::Paths
