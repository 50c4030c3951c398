#pragma once

#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace dovrek {

// Google's "G" mark, `size` wide and high: four arcs in Google's colours and
// a blue crossbar. Painted with antialiasing into the item's own texture, so
// the sign-in screen needs no multisampled layer for it.
class GoogleIcon : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal size READ size WRITE setSize NOTIFY sizeChanged)
public:
    explicit GoogleIcon(QQuickItem *parent = nullptr);

    qreal size() const { return m_size; }
    void setSize(qreal size);

    void paint(QPainter *painter) override;

signals:
    void sizeChanged();

private:
    qreal m_size = 20;
};

} // namespace dovrek
