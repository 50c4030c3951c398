/*
 * Paints the mark from one number, the size: setSize() passes a new value to the implicit size and
 * schedules a repaint, and paint() derives its measures from it.
 */
#include "GoogleIcon.h"

#include <QPainter>

namespace dovrek {

namespace {

struct Arc {
    QColor color;
    qreal from;  // degrees from 3 o'clock, clockwise
    qreal sweep; // degrees, clockwise
};

const QColor kBlue(0x42, 0x85, 0xF4);

} // namespace

GoogleIcon::GoogleIcon(QQuickItem *parent)
    : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    setImplicitSize(m_size, m_size);
    setAcceptedMouseButtons(Qt::NoButton);
}

void GoogleIcon::setSize(qreal size) {
    if (qFuzzyCompare(size, m_size))
        return;
    m_size = size;
    setImplicitSize(size, size);
    emit sizeChanged();
    update();
}

void GoogleIcon::paint(QPainter *painter) {
    // The arcs join end to end from 0 to 320 degrees; the 40 left open above the crossbar are the
    // mouth of the letter.
    static const Arc kArcs[] = {{kBlue, 0, 45},
                                {QColor(0x34, 0xA8, 0x53), 45, 95},
                                {QColor(0xFB, 0xBC, 0x05), 140, 75},
                                {QColor(0xEA, 0x43, 0x35), 215, 105}};
    // The pen straddles its path, so the radius gives up half a stroke: size 20 gives stroke 4 and
    // r 8, reaching 10 from the centre.
    const qreal stroke = m_size * 0.2;
    const qreal r = (m_size - stroke) / 2;
    const QPointF centre(m_size / 2, m_size / 2);
    const QRectF circle(centre - QPointF(r, r), QSizeF(2 * r, 2 * r));
    painter->setRenderHint(QPainter::Antialiasing);
    for (const Arc &arc : kArcs) {
        painter->setPen(QPen(arc.color, stroke, Qt::SolidLine, Qt::FlatCap));
        // QPainter counts sixteenths of a degree, anticlockwise.
        painter->drawArc(circle, qRound(-arc.from * 16), qRound(-arc.sweep * 16));
    }
    painter->fillRect(QRectF(centre.x(), centre.y() - stroke / 2, r + stroke / 2, stroke), kBlue);
}

} // namespace dovrek
