import QtQuick
import Dovrek.Theme
import Dovrek.Widgets

// Stands in for a missing or broken image: an apps glyph on the raised
// surface colour.
Rectangle {
    property real glyphSize: Math.min(width, height) * 0.35
    property color glyphColor: AppTheme.colors.textSecondary

    color: AppTheme.colors.surfaceRaised
    Icon {
        anchors.centerIn: parent
        name: "apps"
        size: parent.glyphSize
        color: parent.glyphColor
    }
}
