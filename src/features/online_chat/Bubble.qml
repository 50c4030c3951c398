import QtQuick
import Dovrek.Theme
import Dovrek.Widgets

// One message: the user's own on the right in the accent colour, the other's
// on the left; the lower corner on the sender's side is sharper.
Item {
    id: bubble
    property appColors colors: AppTheme.darkColors
    property string text: ""
    property bool isMine: false
    property bool isFile: false
    property string label: ""
    property string link: ""
    readonly property real maxWidth: width * 0.75

    implicitHeight: box.height + 6
    Accessible.role: Accessible.StaticText
    Accessible.name: text

    Rectangle {
        id: box
        anchors.right: bubble.isMine ? parent.right : undefined
        anchors.left: bubble.isMine ? undefined : parent.left
        anchors.rightMargin: 12
        anchors.leftMargin: 12
        // A file message takes the full width, so that its label shows.
        width: bubble.isFile ? bubble.maxWidth : Math.min(bubble.maxWidth, plain.implicitWidth + 24)
        height: (bubble.isFile ? file.height : plain.height) + 16
        radius: 14
        color: bubble.isMine ? bubble.colors.accent : bubble.colors.surfaceRaised

        // The sharper corner.
        Rectangle {
            width: 12
            height: 12
            radius: 3
            color: parent.color
            anchors.bottom: parent.bottom
            anchors.right: bubble.isMine ? parent.right : undefined
            anchors.left: bubble.isMine ? undefined : parent.left
        }
        Text {
            id: plain
            objectName: "bubbleText"
            visible: !bubble.isFile
            x: 12
            y: 8
            width: Math.min(implicitWidth, bubble.maxWidth - 24)
            text: bubble.text
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: bubble.isMine ? "white" : bubble.colors.textPrimary
            font.family: AppTheme.fontFamily
            font.pixelSize: 13
        }
        FileMsgContent {
            id: file
            objectName: "fileContent"
            visible: bubble.isFile
            x: 12
            y: 8
            width: box.width - 24
            label: bubble.label
            link: bubble.link
            textColor: bubble.isMine ? "white" : bubble.colors.textPrimary
        }
    }
}
