#include "ProfileText.h"

#include "features/purchase/LicenseModel.h"

namespace dovrek {

QString ProfileText::mask(const QString &key) {
    return LicenseModel::maskedKey(key);
}

QString ProfileText::avatarLetter(const QString &name) {
    if (name.isEmpty())
        return QStringLiteral("?");
    // A letter outside the basic plane is two UTF-16 units.
    const qsizetype length = name.at(0).isHighSurrogate() && name.size() > 1 ? 2 : 1;
    return name.left(length).toUpper();
}

} // namespace dovrek
