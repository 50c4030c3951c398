/*
 * Answers with a literal name and the build's DOVREK_VERSION macro.
 */
#include "AppInfo.h"

namespace dovrek::AppInfo {

QString name() {
    return QStringLiteral("Dovrek");
}

QString version() {
    return QStringLiteral(DOVREK_VERSION);
}

} // namespace dovrek::AppInfo
