#pragma once

#include "TextureArt.h"

#include <QColor>
#include <QtQml/qqmlregistration.h>

namespace dovrek {

// The spinner's arc: three quarters of a circle with round caps, stroked
// `lineWidth` wide inside the item. It is painted with antialiasing once into
// a texture of the item's size in device pixels, which the scene graph then
// only turns. A Shape needs a multisampled layer for smooth edges, and that
// layer alone cost a chat window's first frame about 75 ms on software GL.
class SpinnerArc : public TextureArt {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(qreal lineWidth READ lineWidth WRITE setLineWidth NOTIFY lineWidthChanged)
public:
    explicit SpinnerArc(QQuickItem *parent = nullptr);

    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    qreal lineWidth() const { return m_lineWidth; }
    void setLineWidth(qreal width);

    // The arc in an image of `size` logical pixels at `devicePixelRatio`.
    static QImage paintArc(const QColor &color, qreal lineWidth, QSizeF size,
                           qreal devicePixelRatio);

signals:
    void colorChanged();
    void lineWidthChanged();

protected:
    QImage paintTexture(qreal devicePixelRatio) const override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    QColor m_color = Qt::black;
    qreal m_lineWidth = 2;
};

} // namespace dovrek
