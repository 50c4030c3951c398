/*
 * Builds the two complete looks and runs the animated change between them. A mode change reaches
 * follow(), which sets the new target at once and restarts a 0 to 1 animation; each tick blends
 * the colours on screen from the saved start towards the target. So isDark flips at the start of a
 * switch, while colors gets there gradually.
 */
#include "AppTheme.h"

#include "ThemeModeNotifier.h"
#include "shared/providers/ProcessCell.h"

namespace dovrek {

namespace {
QFont textStyle(const QString &family, int pixelSize, QFont::Weight weight = QFont::Normal) {
    QFont font(family);
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}
} // namespace

// Both looks share these fonts, which is why the font properties can be declared CONSTANT.
ThemeData AppTheme::base(bool dark, const AppColors &c) {
    ThemeData t;
    t.dark = dark;
    t.colors = c;
    t.fontFamily = kBaseFamily;
    t.displaySmall = textStyle(t.fontFamily, 28, QFont::Bold);
    t.headlineMedium = textStyle(t.fontFamily, 22, QFont::Bold);
    t.headlineSmall = textStyle(t.fontFamily, 18, QFont::DemiBold);
    t.titleLarge = textStyle(t.fontFamily, 16, QFont::DemiBold);
    t.titleMedium = textStyle(t.fontFamily, 14);
    t.bodyLarge = textStyle(t.fontFamily, 15);
    t.bodyMedium = textStyle(t.fontFamily, 13);
    t.bodySmall = textStyle(t.fontFamily, 12);
    return t;
}

ThemeData AppTheme::light() {
    return base(false, AppColors::light());
}

ThemeData AppTheme::dark() {
    return base(true, AppColors::dark());
}

// m_colors copies from m_target, so m_target must stay declared before it.
AppTheme::AppTheme(ThemeModeNotifier *mode, QObject *parent)
    : QObject(parent)
    , m_mode(mode)
    , m_target(mode->isDark() ? dark() : light())
    , m_colors(m_target.colors) {
    m_switch.setDuration(kSwitchMillis);
    m_switch.setEasingCurve(QEasingCurve::Linear);
    m_switch.setStartValue(0.0);
    m_switch.setEndValue(1.0);
    connect(&m_switch, &QVariantAnimation::valueChanged, this, [this](const QVariant &t) {
        m_colors = m_from.lerp(m_target.colors, t.toDouble());
        emit colorsChanged();
    });
    connect(m_mode, &ThemeModeNotifier::stateChanged, this, &AppTheme::follow);
}

AppTheme *appThemeProvider() {
    return ProcessCell<AppTheme>::read(
        [] { return new AppTheme(themeModeProvider(), QCoreApplication::instance()); });
}

AppTheme *AppTheme::create(QQmlEngine *, QJSEngine *) {
    return exposeToQml(appThemeProvider());
}

void AppTheme::follow() {
    const bool wasDark = m_target.dark;
    m_target = m_mode->isDark() ? dark() : light();
    // A switch during a switch starts from the colours on screen.
    m_switch.stop();
    // Must come before start(), since ticks blend from m_from. Going back at t = 0.5 starts from
    // that half blend and again takes the full 200 ms.
    m_from = m_colors;
    m_switch.start();
    if (wasDark != m_target.dark)
        emit isDarkChanged();
}

} // namespace dovrek
