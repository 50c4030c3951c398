/*
 * Reduces version texts to three numbers and compares them by major, then minor, then patch.
 */
#include "VersionTriple.h"

#include <QList>

namespace dovrek {

VersionTriple VersionTriple::parse(QStringView version) {
    QString kept;
    kept.reserve(version.size());
    for (QChar c : version) {
        // Only ASCII digits: other scripts' digits are not part of a version.
        if ((c >= u'0' && c <= u'9') || c == u'.')
            kept.append(c);
    }
    // Pieces are compared as numbers, not text: "v1.10" becomes (1, 10, 0) and is later than
    // "1.9.5", (1, 9, 5). Pieces after the third are ignored.
    qint64 parts[3] = {0, 0, 0};
    const QList<QStringView> pieces = QStringView(kept).split(u'.');
    for (qsizetype i = 0; i < 3 && i < pieces.size(); ++i) {
        bool ok = false;
        const qint64 value = pieces[i].toLongLong(&ok);
        parts[i] = ok ? value : 0;
    }
    return {parts[0], parts[1], parts[2]};
}

bool VersionTriple::isNewer(QStringView candidate, QStringView current) {
    return parse(candidate) > parse(current);
}

QString VersionTriple::toString() const {
    return QStringLiteral("%1.%2.%3").arg(major).arg(minor).arg(patch);
}

} // namespace dovrek
