#pragma once

#include <QImage>
#include <QQuickItem>

namespace dovrek {

// Small still art painted once into a texture that the scene graph only
// places (and may turn or fade): it costs an image's draw, not a shape's
// pipelines or an offscreen pass of its own, which the first frame pays for
// on software GL. A subclass paints the image and calls repaint() when what
// it paints changes.
class TextureArt : public QQuickItem {
    Q_OBJECT
public:
    explicit TextureArt(QQuickItem *parent = nullptr);

protected:
    // The art for the item as it is now, for a screen of this pixel ratio.
    virtual QImage paintTexture(qreal devicePixelRatio) const = 0;
    // Where the texture goes in the item: all of it unless a subclass says.
    virtual QRectF textureRect() const { return boundingRect(); }
    void repaint();

    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;

private:
    bool m_dirty = true;
};

} // namespace dovrek
