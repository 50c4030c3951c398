import QtQuick
import Dovrek.Theme

// A quiet strip at the top of a screen while the backend cannot be reached:
// the store showing kept answers, or the friends saying they need a
// connection. Empty text hides it.
Rectangle {
    id: bar
    property string text: ""
    // The chat window wears its own look.
    property appColors colors: AppTheme.colors

    width: parent ? parent.width : 0
    implicitHeight: label.implicitHeight + 12
    height: visible ? implicitHeight : 0
    visible: text !== ""
    color: bar.colors.surfaceRaised
    z: 10
    Accessible.role: Accessible.StatusBar
    Accessible.name: text

    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        color: bar.colors.border
    }
    Text {
        id: label
        anchors.verticalCenter: parent.verticalCenter
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 20
        anchors.rightMargin: 20
        text: bar.text
        textFormat: Text.PlainText
        elide: Text.ElideRight
        color: bar.colors.textSecondary
        font.family: AppTheme.fontFamily
        font.pixelSize: 12
    }
}
