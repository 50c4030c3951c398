/*
 * Paints the spinner's arc into an image and asks for a new one when colour, line width or size
 * changes. The setters and geometryChange() call repaint(), after which the base class fetches the
 * image through paintTexture().
 */
#include "SpinnerArc.h"

#include <QPainter>

#include <cmath>

namespace dovrek {

SpinnerArc::SpinnerArc(QQuickItem *parent)
    : TextureArt(parent) {}

void SpinnerArc::setColor(const QColor &color) {
    if (color == m_color)
        return;
    m_color = color;
    emit colorChanged();
    repaint();
}

void SpinnerArc::setLineWidth(qreal width) {
    if (qFuzzyCompare(width, m_lineWidth))
        return;
    m_lineWidth = width;
    emit lineWidthChanged();
    repaint();
}

void SpinnerArc::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // A move alone keeps the texture.
    if (newGeometry.size() != oldGeometry.size())
        repaint();
}

QImage SpinnerArc::paintArc(const QColor &color, qreal lineWidth, QSizeF size,
                            qreal devicePixelRatio) {
    // Rounded up so that no part is cut off: 21 logical pixels at a ratio of 1.25 are 26.25,
    // giving 27.
    const QSize pixels(int(std::ceil(size.width() * devicePixelRatio)),
                       int(std::ceil(size.height() * devicePixelRatio)));
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(devicePixelRatio);
    // The stroke reaches half a line width beyond the radius. In an item of 40 with a width of 4
    // the radius is 16 and the outer edge 18, inside the 20 available.
    const qreal radius = std::min(size.width(), size.height()) / 2 - lineWidth;
    if (radius <= 0)
        return image;
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, lineWidth);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    const QPointF centre(size.width() / 2, size.height() / 2);
    // From three o'clock, three quarters of a turn clockwise.
    painter.drawArc(QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius), 0,
                    -270 * 16);
    return image;
}

QImage SpinnerArc::paintTexture(qreal devicePixelRatio) const {
    return paintArc(m_color, m_lineWidth, size(), devicePixelRatio);
}

} // namespace dovrek
