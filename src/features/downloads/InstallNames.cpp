/*
 * Decides which names the install code may put on disk. Both the slug and the server's file name
 * pass through the same name check, and a name that fails it throws instead of being repaired.
 */
#include "InstallNames.h"

#include "core/config/Error.h"
#include "core/platform/DeviceNames.h"

namespace dovrek::InstallNames {

bool isSafeName(QStringView name) {
    // ".." as the whole name climbs a level; two dots inside a name
    // ("Setup-1..2.exe") are harmless.
    if (name.isEmpty() || name == u"..")
        return false;
    for (QChar c : name) {
        if (c.unicode() < 0x20 || c == u'<' || c == u'>' || c == u':' || c == u'"' || c == u'/' ||
            c == u'\\' || c == u'|' || c == u'?' || c == u'*')
            return false;
    }
    // This also rejects a lone ".", which the test for ".." lets through.
    if (name.endsWith(u'.') || name.endsWith(u' '))
        return false;
    return !DeviceNames::isReserved(name);
}

void checkSlug(const QString &slug) {
    if (!isSafeName(slug))
        throw Error(Error::Kind::Validation,
                    QStringLiteral("Invalid application slug \"%1\": it cannot be used as a "
                                   "file or directory name")
                        .arg(slug));
}

QString installerFileName(const std::optional<QString> &serverFilename, const QString &slug) {
    // Only an absent server name falls back to the slug; one that is present but unsafe throws.
    if (!serverFilename) {
        checkSlug(slug);
        return slug + QStringLiteral("-installer.exe");
    }
    const QString &full = *serverFilename;
    // Both separators count on every platform: "a/b\setup.exe" gives "setup.exe". With neither,
    // both searches give -1 and the whole text is kept; "files/" leaves an empty name, which is
    // rejected.
    const qsizetype cut = std::max(full.lastIndexOf(u'/'), full.lastIndexOf(u'\\'));
    const QString name = full.mid(cut + 1);
    if (!isSafeName(name))
        throw Error(Error::Kind::Validation,
                    QStringLiteral("Invalid installer file name \"%1\" from the server").arg(full));
    return name;
}

} // namespace dovrek::InstallNames
