import QtQuick
import Dovrek.Theme

// The keyboard focus of a control, drawn around it in the accent colour.
// Placed inside the control (or given it as `target`, from inside one of its
// parts); follows its shape. A control of Qt Quick Controls shows it for
// keyboard focus only (visualFocus), any other item whenever it has the
// active focus.
Rectangle {
    property Item target: null
    // The control drawn around: the target, else the item the ring is in.
    readonly property Item control: target !== null ? target : parent
    property real gap: 2
    property real targetRadius: control && control.radius !== undefined ? control.radius : 8
    readonly property bool shown: control !== null && control.visible && control.enabled
                                  && (control.visualFocus !== undefined ? control.visualFocus : control.activeFocus)

    // A named target takes the ring in; a ring declared in its control
    // keeps the parent it was given (binding parent to it would undo that).
    onTargetChanged: if (target !== null) parent = target
    Component.onCompleted: if (target !== null) parent = target

    objectName: "focusRing"
    x: -gap - border.width
    y: -gap - border.width
    width: control ? control.width + 2 * (gap + border.width) : 0
    height: control ? control.height + 2 * (gap + border.width) : 0
    z: 1000
    radius: targetRadius + gap + border.width
    color: "transparent"
    border.width: 2
    border.color: AppTheme.colors.accent
    visible: shown
}
