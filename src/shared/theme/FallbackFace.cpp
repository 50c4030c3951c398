/*
 * Registers the folder's .ttf fonts and substitutes their family for the theme's when that one is
 * not installed.
 */
#include "FallbackFace.h"

#include "AppTheme.h"

#include <QDir>
#include <QFont>
#include <QFontDatabase>

namespace dovrek {

QString installFallbackFace(const QString &fontDir) {
    const QDir dir(fontDir);
    const QStringList files = dir.entryList({QStringLiteral("*.ttf")}, QDir::Files, QDir::Name);
    if (files.isEmpty() || QFontDatabase::hasFamily(AppTheme::kBaseFamily))
        return {};
    QString family;
    for (const QString &file : files) {
        const int id = QFontDatabase::addApplicationFont(dir.filePath(file));
        // A file that fails to load gives a negative id and is passed over; the first family found
        // in name order wins, while later files are still registered.
        if (id >= 0 && family.isEmpty())
            family = QFontDatabase::applicationFontFamilies(id).value(0);
    }
    if (!family.isEmpty())
        QFont::insertSubstitution(AppTheme::kBaseFamily, family);
    return family;
}

} // namespace dovrek
