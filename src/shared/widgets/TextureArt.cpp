/*
 * Keeps one image node for the item and repaints its texture only when marked dirty, by repaint()
 * or because the node is new.
 */
#include "TextureArt.h"

#include <QQuickWindow>
#include <QSGImageNode>

namespace dovrek {

TextureArt::TextureArt(QQuickItem *parent)
    : QQuickItem(parent) {
    setFlag(ItemHasContents, true);
}

void TextureArt::repaint() {
    m_dirty = true;
    update();
}

QSGNode *TextureArt::updatePaintNode(QSGNode *old, UpdatePaintNodeData *) {
    if (width() <= 0 || height() <= 0) {
        delete old;
        m_dirty = true;
        return nullptr;
    }
    auto *node = static_cast<QSGImageNode *>(old);
    if (!node) {
        node = window()->createImageNode();
        node->setOwnsTexture(true);
        node->setFiltering(QSGTexture::Linear);
        m_dirty = true;
    }
    if (m_dirty) {
        node->setTexture(
            window()->createTextureFromImage(paintTexture(window()->effectiveDevicePixelRatio())));
        m_dirty = false;
    }
    // Set on every pass, so a resize without a repaint() stretches the texture already there.
    node->setRect(textureRect());
    return node;
}

} // namespace dovrek
