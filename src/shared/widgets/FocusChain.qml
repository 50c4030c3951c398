pragma Singleton
import QtQml

// Moves the keyboard focus along the tab chain, for fields that would
// otherwise keep Tab for themselves (multi-line text).
QtObject {
    function move(item, forward) {
        const next = item.nextItemInFocusChain(forward)
        if (next && next !== item)
            next.forceActiveFocus(forward ? Qt.TabFocusReason : Qt.BacktabFocusReason)
    }
}
