import QtQuick
import Dovrek.Theme

// The carousel's call to action. It has no action of its own: a click goes
// to the carousel below it.
Rectangle {
    property string label: ""
    readonly property bool hovered: hover.containsMouse

    width: text.implicitWidth + 36
    height: 38
    radius: 10
    color: hovered ? AppTheme.colors.accentHover : AppTheme.colors.accent
    Behavior on color { ColorAnimation { duration: 120 } }
    Accessible.ignored: true

    Text {
        id: text
        anchors.centerIn: parent
        text: parent.label
        color: AppTheme.colors.labelOn(parent.color)
        font.family: AppTheme.fontFamily
        font.pixelSize: 13
        font.weight: Font.Bold
    }
    MouseArea {
        id: hover
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.NoButton
        cursorShape: Qt.PointingHandCursor
    }
}
