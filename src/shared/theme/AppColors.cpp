/*
 * Supplies the light and dark palettes and derives further colours from their slots by measured
 * contrast, with no switch on the look. The choices of label, accent text and control edge all
 * rest on contrast(), which divides two luminances. Blending runs through lerpColor(), used both
 * for whole palettes and for the steps of the control edge search. Nothing here is cached, so
 * derived colours are computed anew on every call.
 */
#include "AppColors.h"

#include <algorithm>
#include <cmath>

namespace dovrek {

namespace {
QColor argb(QRgb value) {
    return QColor::fromRgba(value);
}
} // namespace

// In both palettes the values fill the slots in declaration order, so reordering the members in
// the header would silently swap colours.
AppColors AppColors::light() {
    // Shades chosen for WCAG 2.1 AA: every text slot reads at 4.5:1 or more
    // on every surface, and so does the label on every fill.
    return {argb(0xFFF8F7FF), argb(0xFFFFFFFF), argb(0xFFEFEEFD), argb(0xFFE5E4F8),
            argb(0xFF4F46E5), argb(0xFF5D60F0), argb(0xFF166534), argb(0xFF137333),
            argb(0xFF1E1B4B), argb(0xFF5B6170), argb(0xFFD8D8EE), argb(0xFFB91C1C)};
}

AppColors AppColors::dark() {
    return {argb(0xFF09090F), argb(0xFF0F0F1B), argb(0xFF16162A), argb(0xFF1D1D38),
            argb(0xFF5D60F0), argb(0xFF818CF8), argb(0xFF166534), argb(0xFF4ADE80),
            argb(0xFFE8E8F0), argb(0xFF9494AB), argb(0xFF232338), argb(0xFFF87171)};
}

double AppColors::luminance(const QColor &c) {
    const auto channel = [](double v) {
        // Undoes the sRGB curve: linear near black, a power above it.
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

double AppColors::contrast(const QColor &a, const QColor &b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    // The 0.05 keeps the division finite for black: white on black gives 1.05 / 0.05 = 21, equal
    // colours give 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor AppColors::onFill(const QColor &fill) const {
    const QColor white(Qt::white);
    // Picked by luminance: the text colour in the light look, the background in the dark one.
    const QColor darkest =
        luminance(background) < luminance(textPrimary) ? background : textPrimary;
    return contrast(white, fill) >= contrast(darkest, fill) ? white : darkest;
}

QColor AppColors::accentText() const {
    return contrast(accent, surfaceRaised) >= contrast(accentHover, surfaceRaised) ? accent
                                                                                   : accentHover;
}

QColor AppColors::controlEdge() const {
    constexpr double kBoundary = 3.0;
    constexpr int kSteps = 20;
    QColor edge = border;
    // Tests the plain border first, then mixes in 5% more of textSecondary per round; the surface
    // with the weakest contrast decides. Twenty rounds at most, the last mix being textSecondary
    // itself.
    for (int step = 1; step <= kSteps; ++step) {
        const double lowest = std::min({contrast(edge, background), contrast(edge, surface),
                                        contrast(edge, surfaceRaised),
                                        contrast(edge, surfaceHover)});
        if (lowest >= kBoundary)
            break;
        edge = lerpColor(border, textSecondary, double(step) / kSteps);
    }
    return edge;
}

QColor AppColors::lerpColor(const QColor &a, const QColor &b, double t) {
    const auto channel = [t](int x, int y) {
        // From 216 to 91 at t = 0.05 gives 209.75, rounded to 210; the clamp keeps a t outside 0
        // to 1 within a byte.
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
    if (other.metaType() != QMetaType::fromType<AppColors>())
        return *this;
    return lerp(other.value<AppColors>(), t);
}

} // namespace dovrek
