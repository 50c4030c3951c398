#include "RadialGlow.h"

#include <QPainter>
#include <QRadialGradient>

namespace dovrek {

RadialGlow::RadialGlow(QQuickItem *parent)
    : TextureArt(parent) {}

void RadialGlow::setColor(const QColor &color) {
    if (color == m_color)
        return;
    m_color = color;
    emit colorChanged();
    repaint();
}

QImage RadialGlow::paintGlow(const QColor &color, int side) {
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    const qreal radius = side / 2.0;
    QRadialGradient gradient(QPointF(radius, radius), radius);
    gradient.setColorAt(0, color);
    gradient.setColorAt(1, Qt::transparent);
    painter.fillRect(image.rect(), gradient);
    return image;
}

QImage RadialGlow::paintTexture(qreal) const {
    // A smooth gradient loses nothing by scaling: one small texture serves
    // every size and pixel ratio.
    return paintGlow(m_color, kTextureSide);
}

QRectF RadialGlow::textureRect() const {
    // The inscribed square keeps the glow round in an item that is not.
    const qreal side = std::min(width(), height());
    return QRectF((width() - side) / 2, (height() - side) / 2, side, side);
}

} // namespace dovrek
