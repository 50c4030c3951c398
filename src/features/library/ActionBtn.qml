import QtQuick
import QtQuick.Controls.Basic
import Dovrek.Theme
import Dovrek.Widgets

// The compact filled button of library and update rows.
Button {
    id: control
    property color fill: AppTheme.colors.accent
    property color textColor: AppTheme.colors.labelOn(fill)

    implicitWidth: Math.max(80, label.implicitWidth + 28)
    implicitHeight: 36
    font.family: AppTheme.fontFamily
    font.pixelSize: 12
    font.weight: Font.DemiBold
    hoverEnabled: true
    Accessible.name: text
    Accessible.onPressAction: if (enabled) clicked()
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()
    HoverHandler { cursorShape: Qt.PointingHandCursor }

    contentItem: Text {
        id: label
        text: control.text
        textFormat: Text.PlainText
        font: control.font
        color: control.textColor
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
    background: Rectangle {
        radius: 8
        color: control.fill
        opacity: control.hovered ? 0.9 : 1
    }

    FocusRing {}
}
