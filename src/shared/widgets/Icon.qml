import QtQuick
import Dovrek.Theme
import Dovrek.Widgets

// A Material icon by name ("storefront", "search", ...).
Text {
    property string name: ""
    property real size: 20

    text: name
    font.family: IconFont.family
    font.pixelSize: size
    color: AppTheme.colors.textPrimary
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    renderType: Text.QtRendering
    Accessible.ignored: true
}
