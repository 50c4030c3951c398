import QtQuick
import Dovrek.Theme
import Dovrek.Widgets

// One section of the sidebar: icon tile, label and an optional count.
Rectangle {
    id: item
    property string label: ""
    property string iconName: ""
    property color tint: AppTheme.colors.accent
    property bool active: false
    property int badge: 0
    signal activated()

    readonly property bool hovered: mouse.containsMouse
    width: parent ? parent.width : 184
    height: 40
    radius: 10
    color: active ? Qt.rgba(tint.r, tint.g, tint.b, 0.12) : hovered ? AppTheme.colors.surface : "transparent"
    border.width: activeFocus ? 1 : 0
    border.color: AppTheme.colors.accent
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: badge > 0 ? label + " " + badge : label
    Accessible.onPressAction: activated()
    Keys.onReturnPressed: activated()
    Keys.onEnterPressed: activated()
    Keys.onSpacePressed: activated()

    Rectangle {
        id: tile
        anchors.left: parent.left
        anchors.leftMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        width: 28; height: 28; radius: 8
        color: Qt.rgba(item.tint.r, item.tint.g, item.tint.b, item.active ? 0.2 : item.hovered ? 0.1 : 0.06)
        Icon {
            anchors.centerIn: parent
            name: item.iconName
            size: 17
            color: item.active ? item.tint : AppTheme.colors.textSecondary
        }
    }
    Text {
        anchors.left: tile.right
        anchors.leftMargin: 10
        anchors.right: pill.left
        anchors.verticalCenter: parent.verticalCenter
        text: item.label
        elide: Text.ElideRight
        color: item.active ? AppTheme.colors.textPrimary : AppTheme.colors.textSecondary
        font.family: AppTheme.fontFamily
        font.pixelSize: 13
        font.weight: item.active ? Font.DemiBold : Font.Normal
    }
    Rectangle {
        id: pill
        objectName: "navBadge"
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        visible: item.badge >= 1
        width: visible ? Math.max(20, count.implicitWidth + 10) : 0
        height: 20
        radius: 10
        color: Qt.rgba(item.tint.r, item.tint.g, item.tint.b, 0.2)
        Text {
            id: count
            anchors.centerIn: parent
            text: item.badge
            color: item.tint
            font.family: AppTheme.fontFamily
            font.pixelSize: 11
            font.bold: true
        }
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: item.activated()
    }

    FocusRing {}
}
