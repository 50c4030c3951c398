import QtQuick
import Dovrek.Theme
import Dovrek.Widgets

// The chat section's action bar: "Open Store" in compact mode, "Compact" in
// expanded mode.
Rectangle {
    id: bar
    property bool expanded: false
    readonly property bool hovered: mouse.containsMouse
    readonly property string label: expanded ? "Compact" : "Open Store"
    signal activated()

    height: 40
    color: hovered ? Qt.rgba(AppTheme.colors.accent.r, AppTheme.colors.accent.g, AppTheme.colors.accent.b, 0.14)
                   : AppTheme.colors.surface
    Behavior on color { ColorAnimation { duration: 120 } }
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.onPressAction: activated()
    Keys.onReturnPressed: activated()
    Keys.onEnterPressed: activated()
    Keys.onSpacePressed: activated()

    Row {
        anchors.left: parent.left
        anchors.leftMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        spacing: 10
        Icon {
            anchors.verticalCenter: parent.verticalCenter
            name: bar.expanded ? "keyboard_double_arrow_right" : "storefront"
            size: 18
            color: AppTheme.colors.accent
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: bar.label
            color: AppTheme.colors.textPrimary
            font.family: AppTheme.fontFamily
            font.pixelSize: 13
            font.weight: Font.DemiBold
        }
    }
    Icon {
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        name: bar.expanded ? "chevron_right" : "chevron_left"
        size: 18
        color: AppTheme.colors.textSecondary
    }
    Divider { anchors.bottom: parent.bottom; width: parent.width }
    Rectangle {
        anchors.fill: parent
        color: "transparent"
        border.width: bar.activeFocus ? 1 : 0
        border.color: AppTheme.colors.accent
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: bar.activated()
    }

    FocusRing {}
}
