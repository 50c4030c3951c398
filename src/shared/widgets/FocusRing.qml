import QtQuick
import Dovrek.Theme

// The keyboard focus of a control, drawn around it in the accent colour.
// Placed inside the control; follows its shape. A control of Qt Quick
// Controls shows it for keyboard focus only (visualFocus), any other item
// whenever it has the active focus.
Rectangle {
    property Item target: parent
    property real gap: 2
    property real targetRadius: target && target.radius !== undefined ? target.radius : 8
    readonly property bool shown: target !== null && target.visible && target.enabled
                                  && (target.visualFocus !== undefined ? target.visualFocus : target.activeFocus)

    objectName: "focusRing"
    parent: target
    x: -gap - border.width
    y: -gap - border.width
    width: target ? target.width + 2 * (gap + border.width) : 0
    height: target ? target.height + 2 * (gap + border.width) : 0
    z: 1000
    radius: targetRadius + gap + border.width
    color: "transparent"
    border.width: 2
    border.color: AppTheme.colors.accent
    visible: shown
}
