import QtQuick
import Dovrek.Theme
import Dovrek.Widgets

// A plain row of the sidebar's foot: icon and label.
Rectangle {
    id: row
    property string label: ""
    property string iconName: ""
    signal activated()

    readonly property bool hovered: mouse.containsMouse
    width: parent ? parent.width : 184
    height: 38
    radius: 10
    color: hovered ? AppTheme.colors.surface : "transparent"
    border.width: activeFocus ? 1 : 0
    border.color: AppTheme.colors.accent
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.onPressAction: activated()
    Keys.onReturnPressed: activated()
    Keys.onEnterPressed: activated()
    Keys.onSpacePressed: activated()

    Row {
        anchors.left: parent.left
        anchors.leftMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 10
        Icon { name: row.iconName; size: 18; color: AppTheme.colors.textSecondary }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: row.label
            color: AppTheme.colors.textSecondary
            font.family: AppTheme.fontFamily
            font.pixelSize: 13
        }
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: row.activated()
    }

    FocusRing {}
}
