import QtQuick
import QtQuick.Controls.Basic
import Dovrek.Theme
import Dovrek.Widgets

// A small round button with an icon; its tooltip is its accessible name.
Rectangle {
    id: btn
    property string icon: ""
    property string tip: ""
    property bool busy: false
    property color fill: hovered ? AppTheme.colors.surfaceHover : AppTheme.colors.surfaceRaised
    property color iconColor: AppTheme.colors.textPrimary
    readonly property bool hovered: mouse.containsMouse
    signal activated()

    function press() {
        if (btn.enabled && !btn.busy)
            btn.activated()
    }

    width: 32
    height: 32
    radius: width / 2
    color: fill
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: tip
    Accessible.onPressAction: press()
    Keys.onReturnPressed: press()
    Keys.onEnterPressed: press()
    Keys.onSpacePressed: press()
    border.width: activeFocus ? 1 : 0
    border.color: AppTheme.colors.accent

    Icon {
        anchors.centerIn: parent
        visible: !btn.busy
        name: btn.icon
        size: 18
        color: btn.iconColor
    }
    Spinner {
        anchors.centerIn: parent
        visible: btn.busy
        width: 16
        height: 16
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: btn.enabled && !btn.busy ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: btn.press()
    }
    ToolTip {
        visible: btn.hovered && btn.tip !== ""
        delay: 500
        text: btn.tip
        contentItem: Text { text: btn.tip; textFormat: Text.PlainText; color: AppTheme.colors.textPrimary; font: AppTheme.bodySmall }
        background: Rectangle { color: AppTheme.colors.surfaceRaised; radius: 6; border.color: AppTheme.colors.border }
    }

    FocusRing {}
}
