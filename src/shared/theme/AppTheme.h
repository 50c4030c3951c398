#pragma once

#include "AppColors.h"

#include <QFont>
#include <QObject>
#include <QVariantAnimation>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace dovrek {

class ThemeModeNotifier;

// A complete look: brightness, the twelve colours, the font and the text
// styles. Controls in Dovrek.Widgets draw inputs, buttons, chips, scrollbars,
// dialogs and message bars from it.
struct ThemeData {
    Q_GADGET
    Q_PROPERTY(bool dark MEMBER dark CONSTANT)
    Q_PROPERTY(dovrek::AppColors colors MEMBER colors CONSTANT)
public:
    bool dark = true;
    AppColors colors;
    QString fontFamily;
    QFont displaySmall;
    QFont headlineMedium;
    QFont headlineSmall;
    QFont titleLarge;
    QFont titleMedium;
    QFont bodyLarge;
    QFont bodyMedium;
    QFont bodySmall;
};

// The look in force, for QML as the singleton `AppTheme`: `colors` follows
// the theme mode, animated over 200 ms on a linear curve through
// AppColors::lerp.
class AppTheme : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(dovrek::AppColors colors READ colors NOTIFY colorsChanged)
    Q_PROPERTY(bool isDark READ isDark NOTIFY isDarkChanged)
    // The dark look's colours whatever the mode: the chat window always
    // wears them.
    Q_PROPERTY(dovrek::AppColors darkColors READ darkColors CONSTANT)
    Q_PROPERTY(QString fontFamily READ fontFamily CONSTANT)
    Q_PROPERTY(QFont displaySmall READ displaySmall CONSTANT)
    Q_PROPERTY(QFont headlineMedium READ headlineMedium CONSTANT)
    Q_PROPERTY(QFont headlineSmall READ headlineSmall CONSTANT)
    Q_PROPERTY(QFont titleLarge READ titleLarge CONSTANT)
    Q_PROPERTY(QFont titleMedium READ titleMedium CONSTANT)
    Q_PROPERTY(QFont bodyLarge READ bodyLarge CONSTANT)
    Q_PROPERTY(QFont bodyMedium READ bodyMedium CONSTANT)
    Q_PROPERTY(QFont bodySmall READ bodySmall CONSTANT)
public:
    static constexpr int kSwitchMillis = 200;
    // The base family of every text style (FallbackFace stands in where it is missing).
    static constexpr QLatin1String kBaseFamily{"Segoe UI"};

    explicit AppTheme(ThemeModeNotifier *mode, QObject *parent = nullptr);

    static AppTheme *create(QQmlEngine *, QJSEngine *);

    static ThemeData base(bool dark, const AppColors &colors);
    static ThemeData light();
    static ThemeData dark();

    AppColors colors() const { return m_colors; }
    bool isDark() const { return m_target.dark; }
    AppColors darkColors() const { return AppColors::dark(); }
    QString fontFamily() const { return m_target.fontFamily; }
    QFont displaySmall() const { return m_target.displaySmall; }
    QFont headlineMedium() const { return m_target.headlineMedium; }
    QFont headlineSmall() const { return m_target.headlineSmall; }
    QFont titleLarge() const { return m_target.titleLarge; }
    QFont titleMedium() const { return m_target.titleMedium; }
    QFont bodyLarge() const { return m_target.bodyLarge; }
    QFont bodyMedium() const { return m_target.bodyMedium; }
    QFont bodySmall() const { return m_target.bodySmall; }

signals:
    void colorsChanged();
    void isDarkChanged();

private:
    void follow();

    ThemeModeNotifier *m_mode;
    ThemeData m_target;
    AppColors m_colors;
    AppColors m_from;
    QVariantAnimation m_switch;
};

// The process-wide look, following themeModeProvider().
AppTheme *appThemeProvider();

} // namespace dovrek
