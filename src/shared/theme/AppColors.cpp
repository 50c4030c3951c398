/*
 * Supplies the light and dark palettes and blends between two palettes colour by colour, with t
 * running from 0 for this palette to 1 for the other.
 */
#include "AppColors.h"

#include <cmath>

namespace dovrek {

namespace {
// Keeps the alpha byte, which the QColor constructor taking a QRgb ignores.
QColor argb(QRgb value) {
    return QColor::fromRgba(value);
}
} // namespace

AppColors AppColors::light() {
    // Values are matched by position, in the order lerp lists the fields; a swapped pair would
    // still compile.
    return {argb(0xFFF8F7FF), argb(0xFFFFFFFF), argb(0xFFEFEEFD), argb(0xFFE5E4F8),
            argb(0xFF4F46E5), argb(0xFF6366F1), argb(0xFF166534), argb(0xFF16A34A),
            argb(0xFF1E1B4B), argb(0xFF6B7280), argb(0xFFD8D8EE), argb(0xFFDC2626)};
}

AppColors AppColors::dark() {
    return {argb(0xFF09090F), argb(0xFF0F0F1B), argb(0xFF16162A), argb(0xFF1D1D38),
            argb(0xFF6366F1), argb(0xFF818CF8), argb(0xFF166534), argb(0xFF4ADE80),
            argb(0xFFE8E8F0), argb(0xFF6B6B82), argb(0xFF232338), argb(0xFFEF4444)};
}

QColor AppColors::lerpColor(const QColor &a, const QColor &b, double t) {
    const auto channel = [t](int x, int y) {
        // Light to dark accent red at t 0.5 is 79 + 20 * 0.5 = 89. The clamp matters when t leaves
        // 0 to 1: background red at 1.2 is 248 - 286.8, which becomes 0.
        return std::clamp(static_cast<int>(std::lround(x + (y - x) * t)), 0, 255);
    };
    const QRgb p = a.rgba();
    const QRgb q = b.rgba();
    return QColor::fromRgba(qRgba(channel(qRed(p), qRed(q)), channel(qGreen(p), qGreen(q)),
                                  channel(qBlue(p), qBlue(q)), channel(qAlpha(p), qAlpha(q))));
}

AppColors AppColors::lerp(const AppColors &o, double t) const {
    return {lerpColor(background, o.background, t),
            lerpColor(surface, o.surface, t),
            lerpColor(surfaceRaised, o.surfaceRaised, t),
            lerpColor(surfaceHover, o.surfaceHover, t),
            lerpColor(accent, o.accent, t),
            lerpColor(accentHover, o.accentHover, t),
            lerpColor(successSolid, o.successSolid, t),
            lerpColor(success, o.success, t),
            lerpColor(textPrimary, o.textPrimary, t),
            lerpColor(textSecondary, o.textSecondary, t),
            lerpColor(border, o.border, t),
            lerpColor(error, o.error, t)};
}

AppColors AppColors::lerp(const QVariant &other, double t) const {
    // With another type, or an empty variant, value() would give a default-constructed palette, so
    // this one is returned unchanged.
    if (other.metaType() != QMetaType::fromType<AppColors>())
        return *this;
    return lerp(other.value<AppColors>(), t);
}

} // namespace dovrek
