/*
 * Turns a file name chosen by a peer into one that can be stored, and checks that a path lies
 * directly in a directory. safeComponent cleans the name, and forStorage puts a prefix before it
 * and shortens the result by UTF-8 size. All of it works on text alone, without touching the disk.
 */
#include "StoredFileName.h"

#include "core/platform/DeviceNames.h"

#include <QDir>

namespace dovrek {

namespace {

constexpr int kMaxExtensionBytes = 32;

bool isRefusedByWindows(char16_t u) {
    switch (u) {
    case u'<':
    case u'>':
    case u':':
    case u'"':
    case u'/':
    case u'\\':
    case u'|':
    case u'?':
    case u'*':
        return true;
    default:
        return u < 0x20;
    }
}

void stripTrailingDotsAndSpaces(QString &s) {
    while (!s.isEmpty() && (s.endsWith(QLatin1Char('.')) || s.endsWith(QLatin1Char(' '))))
        s.chop(1);
}

// The longest prefix of `s` that fits `maxBytes` in UTF-8 without splitting a
// surrogate pair.
QString fitBytes(const QString &s, qsizetype maxBytes) {
    qsizetype bytes = 0;
    qsizetype i = 0;
    while (i < s.size()) {
        qsizetype units = 1;
        qsizetype need;
        const char16_t u = s.at(i).unicode();
        if (QChar::isHighSurrogate(u) && i + 1 < s.size() && s.at(i + 1).isLowSurrogate()) {
            units = 2;
            need = 4;
        } else if (u < 0x80) {
            need = 1;
        } else if (u < 0x800) {
            need = 2;
        } else {
            need = 3;
        }
        // Stops before the character that would overflow: with 5 bytes allowed, two 3-byte
        // characters yield only the first.
        if (bytes + need > maxBytes)
            break;
        bytes += need;
        i += units;
    }
    return s.left(i);
}

} // namespace

QString StoredFileName::safeComponent(const QString &fileName) {
    // Either separator counts on every platform, so "a/b\c.txt" gives "c.txt". Without one,
    // lastIndexOf gives -1 and the whole name is kept.
    const qsizetype cut =
        std::max(fileName.lastIndexOf(QLatin1Char('/')), fileName.lastIndexOf(QLatin1Char('\\')));
    const QString last = fileName.mid(cut + 1);

    QString out;
    out.reserve(last.size());
    for (qsizetype i = 0; i < last.size(); ++i) {
        const QChar ch = last.at(i);
        if (ch.isHighSurrogate() && i + 1 < last.size() && last.at(i + 1).isLowSurrogate()) {
            const char32_t code = QChar::surrogateToUcs4(ch, last.at(i + 1));
            if (QChar::category(code) != QChar::Other_Format) {
                out += ch;
                out += last.at(i + 1);
            }
            // Skips the low half even when the pair was dropped, or it would next be taken for an
            // unpaired surrogate and become "_".
            ++i;
        } else if (ch.category() == QChar::Other_Format) {
            // Invisible: bidi overrides and zero-width characters would let
            // "invoice\u202Efdp.exe" read as a PDF in a list of files.
            continue;
        } else if (ch.isSurrogate() || isRefusedByWindows(ch.unicode())) {
            out += QLatin1Char('_');
        } else {
            out += ch;
        }
    }
    stripTrailingDotsAndSpaces(out);
    // Checked after stripping, since removing trailing dots or spaces can leave a reserved name
    // behind.
    if (DeviceNames::isReserved(out))
        out.prepend(QLatin1Char('_'));
    // May be empty, for example for "..." or a name ending in a separator; forStorage then returns
    // the prefix alone.
    return out;
}

QString StoredFileName::forStorage(const QString &prefix, const QString &fileName) {
    const QString name = safeComponent(fileName);
    const qsizetype room = kMaxBytes - prefix.toUtf8().size();
    if (name.toUtf8().size() <= room)
        return prefix + name;

    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    QString extension;
    // A dot at index 0 starts a name rather than an extension, and a long tail after a dot is cut
    // like any other text.
    if (dot > 0 && name.size() - dot <= kMaxExtensionBytes &&
        name.mid(dot).toUtf8().size() <= kMaxExtensionBytes)
        extension = name.mid(dot);
    // With a 37-byte prefix, 218 bytes remain; ".pdf" takes 4 of them and leaves 214 for the stem.
    QString stem =
        fitBytes(name.left(name.size() - extension.size()), room - extension.toUtf8().size());
    QString shortened = stem + extension;
    // The cut may fall just after a dot or space, which would end the name when there is no
    // extension.
    stripTrailingDotsAndSpaces(shortened);
    return prefix + shortened;
}

bool StoredFileName::isDirectlyInside(const QString &dir, const QString &path) {
    // Both paths are normalised first, so "/d/x/../f" counts as inside "/d" while "/d/../f" does
    // not.
    const QString cleanDir = QDir::cleanPath(QDir::fromNativeSeparators(dir));
    const QString cleanPath = QDir::cleanPath(QDir::fromNativeSeparators(path));
    const qsizetype slash = cleanPath.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return false;
    const QString parent = cleanPath.left(slash);
    const QString leaf = cleanPath.mid(slash + 1);
    // The root needs its own case: "/f" has an empty parent, whereas the cleaned directory is "/".
    return !leaf.isEmpty() && leaf != QLatin1String(".") && leaf != QLatin1String("..") &&
           (parent == cleanDir || (cleanDir == QLatin1String("/") && parent.isEmpty()));
}

} // namespace dovrek
