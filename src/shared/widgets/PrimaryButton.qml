import QtQuick
import QtQuick.Controls.Basic
import Dovrek.Theme
import Dovrek.Widgets

// The raised button of the theme: accent fill, white label.
Button {
    id: control
    property color fill: AppTheme.colors.accent
    property color fillHover: AppTheme.colors.accentHover

    leftPadding: 20
    rightPadding: 20
    topPadding: 12
    bottomPadding: 12
    font.family: AppTheme.fontFamily
    font.pixelSize: 13
    font.weight: Font.DemiBold
    hoverEnabled: true
    Accessible.name: text
    Accessible.onPressAction: if (enabled) clicked()

    contentItem: Text {
        text: control.text
        font: control.font
        color: "white"
        opacity: control.enabled ? 1 : 0.6
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
    background: Rectangle {
        radius: 8
        color: !control.enabled ? AppTheme.colors.border
               : control.hovered ? control.fillHover : control.fill
        border.width: control.visualFocus ? 2 : 0
        border.color: AppTheme.colors.textPrimary
        Behavior on color { ColorAnimation { duration: 120 } }
    }
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()
}
