#pragma once

#include <QColor>
#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace dovrek {

// The twelve named colours of a look. Screens name colours only by these
// slots (QML: AppTheme.colors.accent).
class AppColors {
    Q_GADGET
    QML_VALUE_TYPE(appColors)
    Q_PROPERTY(QColor background MEMBER background CONSTANT)
    Q_PROPERTY(QColor surface MEMBER surface CONSTANT)
    Q_PROPERTY(QColor surfaceRaised MEMBER surfaceRaised CONSTANT)
    Q_PROPERTY(QColor surfaceHover MEMBER surfaceHover CONSTANT)
    Q_PROPERTY(QColor accent MEMBER accent CONSTANT)
    Q_PROPERTY(QColor accentHover MEMBER accentHover CONSTANT)
    Q_PROPERTY(QColor successSolid MEMBER successSolid CONSTANT)
    Q_PROPERTY(QColor success MEMBER success CONSTANT)
    Q_PROPERTY(QColor textPrimary MEMBER textPrimary CONSTANT)
    Q_PROPERTY(QColor textSecondary MEMBER textSecondary CONSTANT)
    Q_PROPERTY(QColor border MEMBER border CONSTANT)
    Q_PROPERTY(QColor error MEMBER error CONSTANT)
    Q_PROPERTY(QColor accentText READ accentText CONSTANT)
    Q_PROPERTY(QColor controlEdge READ controlEdge CONSTANT)
public:
    QColor background;
    QColor surface;
    QColor surfaceRaised;
    QColor surfaceHover;
    QColor accent;
    QColor accentHover;
    QColor successSolid;
    QColor success;
    QColor textPrimary;
    QColor textSecondary;
    QColor border;
    QColor error;

    static AppColors light();
    static AppColors dark();

    // Every slot interpolated channel by channel (alpha included) towards
    // `other` at the fraction t; 0 gives this value, 1 gives `other`.
    AppColors lerp(const AppColors &other, double t) const;
    // The same when `other` holds an AppColors; this value unchanged otherwise.
    Q_INVOKABLE dovrek::AppColors lerp(const QVariant &other, double t) const;
    Q_INVOKABLE QColor labelOn(const QColor &fill) const { return onFill(fill); }

    // The label colour on a filled control: white, or the theme's darkest
    // slot where that reads better (a light fill such as the dark look's
    // green).
    QColor onFill(const QColor &fill) const;
    // Accent-coloured text: the accent itself where it reads on the surfaces,
    // its lighter hover shade in the dark look, whose accent carries white.
    QColor accentText() const;
    // The edge of a control (a text field, an outlined button, a pill, the
    // empty stars of the rating picker): the border shade deepened towards
    // textSecondary just far enough to stand out at 3:1 on every surface.
    // Dividers and the frames of cards and tiles keep the quieter border.
    QColor controlEdge() const;

    // WCAG 2.1 relative luminance and contrast ratio (1 to 21), alpha ignored.
    static double luminance(const QColor &c);
    static double contrast(const QColor &a, const QColor &b);

    // A colour's channels interpolated; each channel is rounded to the nearest
    // integer.
    static QColor lerpColor(const QColor &a, const QColor &b, double t);

    bool operator==(const AppColors &other) const = default;
};

} // namespace dovrek

Q_DECLARE_METATYPE(dovrek::AppColors)
