#pragma once

#include <QString>

namespace dovrek {

// The theme's family, "Segoe UI", is on every Windows machine. Where it is
// missing (wine, stripped Windows images) the platform would pick any face it
// likes (a serif one under wine); the program carries an open face with full
// Cyrillic coverage in `fontDir` instead. When the family is missing and the
// folder holds fonts, registers them and makes their family the theme
// family's substitute; returns that family, or an empty string when nothing
// was done. A missing or empty folder costs one directory read: the font
// database is not touched then.
QString installFallbackFace(const QString &fontDir);

} // namespace dovrek
