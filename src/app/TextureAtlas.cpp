/*
 * Presets Qt Quick's two atlas size variables through the environment, each on its own, so one
 * already set stays.
 */
#include "TextureAtlas.h"

#include <QByteArray>
#include <QtGlobal>

namespace dovrek {

namespace {

constexpr char kSide[] = "512";

void setUnlessSet(const char *name) {
    if (!qEnvironmentVariableIsSet(name))
        qputenv(name, kSide);
}

} // namespace

void sizeTextureAtlas() {
    setUnlessSet("QSG_ATLAS_WIDTH");
    setUnlessSet("QSG_ATLAS_HEIGHT");
}

} // namespace dovrek
