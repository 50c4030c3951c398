import QtQuick
import Dovrek.Theme
import Dovrek.Widgets

// One category pill: tinted with its colour while selected.
Rectangle {
    id: pill
    property string icon: ""
    property string label: ""
    property color tint: AppTheme.colors.accent
    property bool selected: false
    readonly property bool hovered: mouse.containsMouse
    signal tapped()

    width: row.implicitWidth + 28
    height: 36
    radius: 18
    color: selected ? Qt.rgba(tint.r, tint.g, tint.b, 0.18)
                    : hovered ? AppTheme.colors.surfaceRaised : AppTheme.colors.surface
    border.width: 1
    border.color: selected ? tint : activeFocus ? AppTheme.colors.accent : AppTheme.colors.controlEdge
    Behavior on color { ColorAnimation { duration: 120 } }

    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.checkable: true
    Accessible.checked: selected
    Accessible.onPressAction: tapped()
    Keys.onReturnPressed: tapped()
    Keys.onEnterPressed: tapped()
    Keys.onSpacePressed: tapped()

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 6
        Icon {
            name: pill.icon
            size: 16
            color: pill.selected || pill.hovered ? pill.tint : AppTheme.colors.textSecondary
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            text: pill.label
            color: pill.selected ? AppTheme.colors.textPrimary : AppTheme.colors.textSecondary
            font.family: AppTheme.fontFamily
            font.pixelSize: 13
            font.weight: pill.selected ? Font.Bold : Font.Normal
            anchors.verticalCenter: parent.verticalCenter
        }
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: pill.tapped()
    }

    FocusRing {}
}
