import QtQuick
import QtQuick.Controls.Basic
import Dovrek.Theme

// The raised button of the theme: accent fill, white label.
Button {
    id: control
    property color fill: AppTheme.colors.accent
    property color fillHover: AppTheme.colors.accentHover
    // Disabled: the raised surface of the look the button is drawn in.
    property color fillDisabled: AppTheme.colors.surfaceRaised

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
        // Disabled: muted text on the raised surface, still readable.
        color: control.enabled ? AppTheme.colors.labelOn(control.hovered ? control.fillHover : control.fill)
                               : AppTheme.colors.textSecondary
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
    background: Rectangle {
        radius: 8
        color: !control.enabled ? control.fillDisabled
               : control.hovered ? control.fillHover : control.fill
        Behavior on color { ColorAnimation { duration: 120 } }
    }
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()

    FocusRing {}
}
