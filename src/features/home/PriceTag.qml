import QtQuick
import Dovrek.Theme

// A small price label: accent for a paid app, `freeFill` with `freeText`
// for a free one.
Rectangle {
    property var app
    property color freeFill: "#166534"
    property color freeText: "white"
    readonly property bool free: app ? app.isFree : true

    width: label.implicitWidth + 14
    height: label.implicitHeight + 6
    radius: 6
    color: free ? freeFill : AppTheme.colors.accent
    Accessible.role: Accessible.StaticText
    Accessible.name: label.text

    Text {
        id: label
        anchors.centerIn: parent
        text: app ? app.priceLabel : ""
        color: parent.free ? parent.freeText : "white"
        font.family: AppTheme.fontFamily
        font.pixelSize: 11
        font.weight: Font.Bold
    }
}
