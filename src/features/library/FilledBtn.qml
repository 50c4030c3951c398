import QtQuick
import QtQuick.Controls.Basic
import Dovrek.Theme
import Dovrek.Widgets

// A filled button with its icon before its label, white on the given colour.
Button {
    id: control
    property string iconName: ""
    property color fill: AppTheme.colors.accent
    property color textColor: AppTheme.colors.labelOn(fill)
    property bool outlined: false
    property color outline: AppTheme.colors.controlEdge

    implicitHeight: 44
    leftPadding: 16
    rightPadding: 16
    font.family: AppTheme.fontFamily
    font.pixelSize: 13
    font.weight: Font.DemiBold
    hoverEnabled: true
    Accessible.name: text
    Accessible.onPressAction: if (enabled) clicked()
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()
    HoverHandler { cursorShape: Qt.PointingHandCursor }

    contentItem: Row {
        spacing: 8
        Icon {
            anchors.verticalCenter: parent.verticalCenter
            visible: control.iconName !== ""
            name: control.iconName
            size: 18
            color: control.textColor
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: control.text
            textFormat: Text.PlainText
            font: control.font
            color: control.textColor
            elide: Text.ElideRight
        }
    }
    background: Rectangle {
        radius: 10
        color: control.outlined ? (control.hovered ? AppTheme.colors.surfaceHover : "transparent")
                                : control.fill
        opacity: !control.outlined && control.hovered ? 0.9 : 1
        border.width: control.outlined ? 1 : 0
        border.color: control.outline
    }

    FocusRing {}
}
