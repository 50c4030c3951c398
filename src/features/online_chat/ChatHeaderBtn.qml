import QtQuick
import QtQuick.Controls.Basic
import Dovrek.Theme
import Dovrek.Widgets

// A small round icon button of the chat window's header, highlighted under
// the mouse. Icon-only: the tooltip names it.
Rectangle {
    id: btn
    property appColors colors: AppTheme.darkColors
    property string icon: ""
    property string label: ""
    property color hoverColor: colors.surfaceHover
    readonly property bool hovered: mouse.containsMouse
    signal activated()

    width: 30
    height: 30
    radius: 15
    color: hovered ? hoverColor : "transparent"
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.onPressAction: activated()
    activeFocusOnTab: true
    Keys.onReturnPressed: activated()
    Keys.onEnterPressed: activated()
    Keys.onSpacePressed: activated()

    Icon {
        anchors.centerIn: parent
        name: btn.icon
        size: 18
        color: btn.hovered ? "white" : btn.colors.textSecondary
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        onClicked: btn.activated()
    }
    ToolTip.visible: hovered
    ToolTip.text: label
    ToolTip.delay: 500

    FocusRing { border.color: btn.colors.accent }
}
