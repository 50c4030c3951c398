import QtQuick
import Dovrek.Theme
import Dovrek.Widgets

// One payment method choice: tinted and framed in the accent colour while
// it is the chosen one.
Rectangle {
    id: btn
    property string label: ""
    property string icon: ""
    property bool selected: false
    signal tapped()

    height: 52
    radius: 10
    color: selected ? Qt.rgba(AppTheme.colors.accent.r, AppTheme.colors.accent.g, AppTheme.colors.accent.b, 0.14)
                    : (mouse.containsMouse ? AppTheme.colors.surfaceHover : AppTheme.colors.surface)
    border.width: selected || activeFocus ? 2 : 1
    border.color: selected || activeFocus ? AppTheme.colors.accent : AppTheme.colors.controlEdge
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
        anchors.centerIn: parent
        spacing: 10
        Icon {
            anchors.verticalCenter: parent.verticalCenter
            name: btn.icon
            size: 20
            color: btn.selected ? AppTheme.colors.accent : AppTheme.colors.textSecondary
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: btn.label
            color: AppTheme.colors.textPrimary
            font: AppTheme.titleMedium
        }
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: btn.tapped()
    }

    FocusRing {}
}
