import QtQuick
import Dovrek.Theme

// A quiet strip at the top of a store screen while the store shows kept
// answers because the backend cannot be reached. Empty text hides it.
Rectangle {
    id: bar
    property string text: ""

    width: parent ? parent.width : 0
    height: visible ? label.implicitHeight + 12 : 0
    visible: text !== ""
    color: AppTheme.colors.surfaceRaised
    z: 10
    Accessible.role: Accessible.StatusBar
    Accessible.name: text

    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        color: AppTheme.colors.border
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
        color: AppTheme.colors.textSecondary
        font.family: AppTheme.fontFamily
        font.pixelSize: 12
    }
}
