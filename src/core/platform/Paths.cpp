/*
 * Builds paths in native form, by joining text and by converting the slash-separated directories
 * that Qt reports.
 */
#include "Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

namespace dovrek::Paths {

QString join(const QString &a, const QString &b) {
    const QChar sep = QDir::separator();
    // An empty left side adds no separator, which lets the list form start from an empty string
    // without making the result absolute.
    if (a.isEmpty())
        return b;
    if (a.endsWith(sep))
        return a + b;
    return a + sep + b;
}

QString join(std::initializer_list<QString> parts) {
    QString out;
    for (const QString &p : parts)
        out = join(out, p);
    return out;
}

QString appSupportDir() {
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        return {};
    // Converted first, because join() looks only for the native separator at the end.
    const QString dir = join(QDir::toNativeSeparators(base), QStringLiteral("Dovrek"));
    if (!QDir().mkpath(dir))
        return {};
    return dir;
}

QString tempDir() {
    return QDir::toNativeSeparators(QDir::tempPath());
}

QString executableDir() {
    return QDir::toNativeSeparators(QCoreApplication::applicationDirPath());
}

} // namespace dovrek::Paths
