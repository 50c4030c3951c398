/*
 * Reduces a file name to the part Windows compares, then checks it against fixed device names and
 * the COM and LPT digit pattern.
 */
#include "DeviceNames.h"

#include <QString>
#include <QStringList>

namespace dovrek::DeviceNames {

bool isReserved(QStringView name) {
    // Windows looks at the name up to its first dot, without trailing spaces.
    QStringView base = name.left(name.indexOf(u'.'));
    // With no dot in the name indexOf() gives -1, for which left() keeps the whole view.
    while (base.endsWith(u' '))
        base.chop(1);
    const QString upper = base.toString().toUpper();
    static const QStringList kFixed = {QStringLiteral("CON"),    QStringLiteral("PRN"),
                                       QStringLiteral("AUX"),    QStringLiteral("NUL"),
                                       QStringLiteral("CONIN$"), QStringLiteral("CONOUT$")};
    if (kFixed.contains(upper))
        return true;
    // The length test comes first so that at(3) exists; "com10" has five characters and is not
    // reserved.
    if (upper.size() == 4 &&
        (upper.startsWith(QLatin1String("COM")) || upper.startsWith(QLatin1String("LPT")))) {
        const char16_t last = upper.at(3).unicode();
        return (last >= u'0' && last <= u'9') || last == u'\u00B9' || last == u'\u00B2' ||
               last == u'\u00B3';
    }
    return false;
}

} // namespace dovrek::DeviceNames
