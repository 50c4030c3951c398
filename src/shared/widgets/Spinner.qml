import QtQuick
import Dovrek.Theme
import Dovrek.Widgets

// A circular progress indicator.
Item {
    id: root
    property color color: AppTheme.colors.accent
    property real lineWidth: Math.max(2, width / 10)

    implicitWidth: 32
    implicitHeight: 32
    Accessible.role: Accessible.ProgressBar
    Accessible.name: "Ачаалж байна"

    SpinnerArc {
        anchors.fill: parent
        color: root.color
        lineWidth: root.lineWidth
        RotationAnimation on rotation {
            from: 0
            to: 360
            duration: 900
            loops: Animation.Infinite
            running: root.visible
        }
    }
}
