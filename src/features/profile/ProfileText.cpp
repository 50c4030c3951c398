#include "ProfileText.h"

#include <QStringList>

namespace dovrek {

QString ProfileText::mask(const QString &key) {
    const QStringList parts = key.split(QLatin1Char('-'));
    if (parts.size() < 4)
        return key;
    return parts.at(0) + QLatin1Char('-') + parts.at(1) + QStringLiteral("-****-****");
}

QString ProfileText::avatarLetter(const QString &name) {
    if (name.isEmpty())
        return QStringLiteral("?");
    // A letter outside the basic plane is two UTF-16 units.
    const qsizetype length = name.at(0).isHighSurrogate() && name.size() > 1 ? 2 : 1;
    return name.left(length).toUpper();
}

} // namespace dovrek
