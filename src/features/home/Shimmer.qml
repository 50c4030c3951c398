import QtQuick
import Dovrek.Theme
import Dovrek.Widgets

// A loading placeholder whose colour swings between the surface colours.
Rectangle {
    property int sweepMillis: 1400

    radius: 12
    color: AppTheme.colors.surface

    SequentialAnimation on color {
        loops: Animation.Infinite
        running: true
        ColorAnimation { to: AppTheme.colors.surfaceRaised; duration: sweepMillis; easing.type: Easing.InOutSine }
        ColorAnimation { to: AppTheme.colors.surface; duration: sweepMillis; easing.type: Easing.InOutSine }
    }
}
