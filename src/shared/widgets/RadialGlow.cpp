/*
 * Draws a round glow as one image node in the scene graph. A colour change marks the texture stale
 * and asks for an update; updatePaintNode() then paints a new one. A resize only moves and scales
 * the node's rectangle, as the texture has a fixed side.
 */
#include "RadialGlow.h"

#include <QPainter>
#include <QQuickWindow>
#include <QRadialGradient>
#include <QSGImageNode>

namespace dovrek {

RadialGlow::RadialGlow(QQuickItem *parent)
    : QQuickItem(parent) {
    setFlag(ItemHasContents, true);
}

void RadialGlow::setColor(const QColor &color) {
    if (color == m_color)
        return;
    m_color = color;
    m_colorDirty = true;
    emit colorChanged();
    update();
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

QSGNode *RadialGlow::updatePaintNode(QSGNode *old, UpdatePaintNodeData *) {
    if (width() <= 0 || height() <= 0) {
        delete old;
        // The texture went with the node, so the next node has to be painted anew.
        m_colorDirty = true;
        return nullptr;
    }
    auto *node = static_cast<QSGImageNode *>(old);
    if (!node) {
        node = window()->createImageNode();
        // The node deletes its texture when it gets another or is deleted itself.
        node->setOwnsTexture(true);
        node->setFiltering(QSGTexture::Linear);
        m_colorDirty = true;
    }
    if (m_colorDirty) {
        node->setTexture(window()->createTextureFromImage(paintGlow(m_color, kTextureSide)));
        m_colorDirty = false;
    }
    // The inscribed square keeps the glow round in an item that is not.
    const qreal side = std::min(width(), height());
    // An item of 200 by 100 gets a side of 100, placed at x 50 and y 0.
    node->setRect(QRectF((width() - side) / 2, (height() - side) / 2, side, side));
    return node;
}

} // namespace dovrek
