import QtQuick
import Dovrek.Theme
import Dovrek.Widgets

// A window button of the title bar; under the mouse it takes `hoverColor`
// with a white icon.
Rectangle {
    id: btn
    property string icon: ""
    property string label: ""
    property color hoverColor: AppTheme.colors.surfaceHover
    readonly property bool hovered: mouse.containsMouse
    signal activated()

    width: 44
    height: 40
    color: hovered ? hoverColor : "transparent"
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
        size: 18
        color: btn.hovered ? "white" : AppTheme.colors.textSecondary
    }
    Rectangle {
        anchors.fill: parent
        color: "transparent"
        border.width: btn.activeFocus ? 1 : 0
        border.color: AppTheme.colors.accent
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        onClicked: btn.activated()
    }

    FocusRing {}
}
