import QtQuick
import Dovrek.Theme

// The small avatar before the first of a run of received messages.
Rectangle {
    property string letter: ""

    width: 24
    height: 24
    radius: 12
    color: AppTheme.colors.surfaceRaised
    Accessible.ignored: true
    Text {
        anchors.centerIn: parent
        text: parent.letter
        textFormat: Text.PlainText
        color: AppTheme.colors.textPrimary
        font.family: AppTheme.fontFamily
        font.pixelSize: 11
        font.bold: true
    }
}
