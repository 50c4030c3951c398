#pragma once

#include "shared/widgets/TextureArt.h"

#include <QColor>
#include <QtQml/qqmlregistration.h>

namespace dovrek {

// A soft round glow: `color` at the centre of the item, fading to transparent
// at the edge of its inscribed circle. It is painted once into a small
// texture that the scene graph scales up: a smooth gradient loses nothing by
// that, and the glow costs an image's draw instead of a shape with a gradient
// shader of its own (which the first frame pays for on software GL).
class RadialGlow : public TextureArt {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
public:
    static constexpr int kTextureSide = 128;

    explicit RadialGlow(QQuickItem *parent = nullptr);

    QColor color() const { return m_color; }
    void setColor(const QColor &color);

    // The glow's texture: `color` at the centre fading to transparent.
    static QImage paintGlow(const QColor &color, int side);

signals:
    void colorChanged();

protected:
    QImage paintTexture(qreal devicePixelRatio) const override;
    QRectF textureRect() const override;

private:
    QColor m_color = Qt::transparent;
};

} // namespace dovrek
