import QtQuick

// Keeps the item with the keyboard focus inside a flickable's view: a card
// reached by Tab beyond the edge of its row scrolls into sight.
Item {
    id: scroller
    property Flickable flickable: null
    property real margin: 8
    readonly property Item focused: Window.activeFocusItem

    function reveal(item) {
        if (!item || !flickable)
            return
        let p = item
        while (p && p !== flickable.contentItem)
            p = p.parent
        if (!p)
            return
        const r = item.mapToItem(flickable.contentItem, 0, 0, item.width, item.height)
        const f = flickable
        if (f.contentWidth > f.width) {
            let x = f.contentX
            if (r.x < x)
                x = r.x - margin
            else if (r.x + r.width > x + f.width)
                x = r.x + r.width - f.width + margin
            const low = f.originX - f.leftMargin
            const high = f.originX + f.contentWidth + f.rightMargin - f.width
            f.contentX = Math.max(low, Math.min(high, x))
        }
        if (f.contentHeight > f.height) {
            let y = f.contentY
            if (r.y < y)
                y = r.y - margin
            else if (r.y + r.height > y + f.height)
                y = r.y + r.height - f.height + margin
            const low = f.originY - f.topMargin
            const high = f.originY + f.contentHeight + f.bottomMargin - f.height
            f.contentY = Math.max(low, Math.min(high, y))
        }
    }

    onFocusedChanged: reveal(focused)
}
