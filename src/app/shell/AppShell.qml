import QtQuick
import Dovrek.Theme
import Dovrek.Widgets
import Dovrek.Providers
import Dovrek.Shell

// The frame of the main window. Compact: a strip at the right edge of the
// screen with the chat section only. Expanded: maximised, with the store on
// the left 80 %. Switches animate over 260 ms.
Rectangle {
    id: shell
    // Panel animation: 0 compact, 1 expanded.
    property real progress: 0
    readonly property real curved: 1 - Math.pow(1 - progress, 3)
    readonly property real faded: progress <= 0.25 ? 0 : 1 - Math.pow(1 - (progress - 0.25) / 0.75, 2)
    readonly property bool expanded: WindowMode.isExpanded
    property int screenWidth: 1920
    property int screenHeight: 1080
    property bool mounted: false
    property bool closing: false
    // The store is built the first time it is opened.
    property bool marketUsed: false

    function window() { return shell.Window.window }

    function firstFrame() {
        const w = window()
        if (!w)
            return
        const width = shell.Screen.width
        const height = shell.Screen.height
        if (width > 200 && height > 200) {
            screenWidth = width
            screenHeight = height
        }
        WindowMode.isExpanded = false
        WindowManager.setTitleBarHidden(w, true)
        WindowManager.setMinimumSize(w, 200, 300)
        // A shell built while the window was maximised starts compact too.
        WindowManager.unmaximize(w)
        placeCompact(w)
    }

    function placeCompact(w) {
        WindowManager.setSize(w, Math.round(0.2 * screenWidth), screenHeight)
        WindowManager.setPosition(w, Math.round(0.8 * screenWidth), 0)
    }

    function openMarket() {
        closing = false
        marketUsed = true
        WindowMode.isExpanded = true
        const w = window()
        WindowManager.setMinimumSize(w, expandedMinimumWidth, 300)
        WindowManager.maximize(w)
        panelAnimation.stop()
        panelAnimation.to = 1
        panelAnimation.start()
        if (mounted)
            Navigation.go("/store")
    }

    function closeMarket() {
        closing = true
        panelAnimation.stop()
        panelAnimation.to = 0
        if (progress === 0)
            finishClose()
        else
            panelAnimation.start()
    }

    function finishClose() {
        closing = false
        WindowMode.isExpanded = false
        const w = window()
        WindowManager.setMinimumSize(w, 200, 300)
        WindowManager.unmaximize(w)
        placeCompact(w)
        if (mounted)
            Navigation.go("/chat")
    }

    // The market panel takes 80 % of the row, leaving the contact panel at
    // least the width its header needs ("Харилцагчид" and its buttons).
    readonly property real chatMinimumWidth: 260
    readonly property real marketWidth: Math.max(0, Math.min(row.width * 0.8, row.width - chatMinimumWidth))
    // The expanded window's minimum: half the display, but never more than
    // the store's layouts need.
    readonly property int expandedMinimumWidth: Math.min(Math.round(0.5 * screenWidth), 900)

    color: AppTheme.colors.background
    Component.onCompleted: {
        mounted = true
        Qt.callLater(firstFrame)
    }
    Component.onDestruction: {
        mounted = false
        panelAnimation.stop()
    }

    FirstFrameLog { screen: "shell" }

    NumberAnimation {
        id: panelAnimation
        target: shell
        property: "progress"
        duration: 260
        onFinished: if (shell.closing) shell.finishClose()
    }

    Shortcut {
        sequence: "Ctrl+F"
        enabled: shell.expanded && titleBar.searchField !== null
        onActivated: titleBar.searchField.children[0].forceActiveFocus()
    }
    Shortcut {
        sequence: "Alt+Left"
        onActivated: Navigation.pop()
    }

    TitleBar {
        id: titleBar
        objectName: "titleBar"
        width: parent.width
        expanded: shell.expanded
        faded: shell.faded
        z: 1
        onDownloadsRequested: {
            if (!shell.expanded)
                shell.openMarket()
            Navigation.go("/downloads")
        }
    }
    Divider { id: titleDivider; anchors.top: titleBar.bottom; width: parent.width }

    Row {
        id: row
        anchors.top: titleDivider.bottom
        anchors.bottom: parent.bottom
        width: parent.width

        Item {
            id: market
            objectName: "marketPanel"
            width: shell.curved * shell.marketWidth
            height: row.height
            clip: true
            opacity: shell.faded
            visible: width > 0
            // The store's modules load the first time the store opens.
            Loader {
                width: shell.marketWidth
                height: parent.height
                active: shell.marketUsed
                source: "qrc:/Dovrek/Shell/MarketPanel.qml"
                onLoaded: item.collapseRequested.connect(shell.closeMarket)
            }
        }
        ChatSection {
            objectName: "chatSection"
            width: row.width - market.width
            height: row.height
            expanded: shell.expanded
            onOpenMarket: shell.openMarket()
            onCloseMarket: shell.closeMarket()
        }
    }
}
