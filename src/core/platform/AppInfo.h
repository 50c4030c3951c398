#pragma once

#include <QString>

namespace dovrek::AppInfo {

// The application's own name and version, fixed by the build.
QString name();
QString version();

} // namespace dovrek::AppInfo
