import QtQuick
import QtQuick.Controls.Basic
import Dovrek.Theme
import Dovrek.Widgets

// A small round action button: its icon in its colour on that colour at 8 %
// (20 % under the mouse), with a thin ring. Icon-only: the tooltip names it.
Rectangle {
    id: btn
    property string icon: ""
    property string label: ""
    property color tint: AppTheme.colors.accent
    readonly property bool hovered: mouse.containsMouse
    signal activated()

    width: 28
    height: 28
    radius: 14
    color: Qt.alpha(tint, hovered ? 0.2 : 0.08)
    border.width: 1
    border.color: tint
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.onPressAction: activated()
    Keys.onReturnPressed: activated()
    Keys.onEnterPressed: activated()
    Keys.onSpacePressed: activated()

    Icon {
        anchors.centerIn: parent
        name: btn.icon
        size: 16
        color: btn.tint
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: btn.activated()
    }
    ToolTip.visible: hovered && label !== ""
    ToolTip.text: label
    ToolTip.delay: 500

    FocusRing {}
}
