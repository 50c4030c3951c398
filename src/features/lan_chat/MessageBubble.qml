import QtQuick
import QtQuick.Layouts
import Dovrek.Theme
import Dovrek.LanChat

// One message of a LAN conversation: mine on the right on the accent colour,
// received ones on the left with the sender's avatar before the first of a run
// and the address the run came from above it.
Item {
    id: row
    required property int index
    required property bool mine
    required property bool isFile
    required property string text
    required property string sender
    required property string senderAddress
    required property string fileName
    required property string sizeText
    required property real fileSize
    required property string localPath
    required property real deleteAt
    required property real sentBytes
    required property bool showAvatar
    required property string avatarLetter
    property var chat: null
    property real maxBubbleWidth: width * 0.75

    width: ListView.view ? ListView.view.width : 300
    height: column.height + 6
    Accessible.role: Accessible.StaticText
    Accessible.name: row.isFile ? (row.fileName !== "" ? row.fileName : "Файл") : row.text

    Column {
        id: column
        width: parent.width
        spacing: 2
        Text {
            objectName: "senderAddress"
            visible: !row.mine && row.showAvatar && row.senderAddress !== ""
            x: 32
            text: row.senderAddress
            textFormat: Text.PlainText
            color: AppTheme.colors.textSecondary
            font.family: AppTheme.fontFamily
            font.pixelSize: 10
        }
        Row {
            spacing: 8
            layoutDirection: row.mine ? Qt.RightToLeft : Qt.LeftToRight
            width: parent.width
            Item {
                visible: !row.mine
                width: 24
                height: 24
                MiniAvatar {
                    objectName: "miniAvatar"
                    visible: row.showAvatar
                    letter: row.avatarLetter
                }
            }
            Rectangle {
                objectName: "bubble"
                width: Math.min(row.maxBubbleWidth, content.implicitWidth + 24)
                height: content.implicitHeight + 16
                radius: 14
                color: row.mine ? AppTheme.colors.accent : AppTheme.colors.surfaceRaised
                // The lower corner on the sender's side is sharper.
                Rectangle {
                    width: 10
                    height: 10
                    color: parent.color
                    anchors.bottom: parent.bottom
                    anchors.left: row.mine ? undefined : parent.left
                    anchors.right: row.mine ? parent.right : undefined
                    radius: 3
                }
                Item {
                    id: content
                    x: 12
                    y: 8
                    width: parent.width - 24
                    implicitWidth: row.isFile ? file.implicitWidth : label.implicitWidth
                    implicitHeight: row.isFile ? file.implicitHeight : label.implicitHeight
                    Text {
                        id: label
                        objectName: "messageText"
                        visible: !row.isFile
                        width: Math.min(implicitWidth, row.maxBubbleWidth - 24)
                        text: row.text
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        color: row.mine ? "white" : AppTheme.colors.textPrimary
                        font.family: AppTheme.fontFamily
                        font.pixelSize: 13
                    }
                    FileBubble {
                        id: file
                        visible: row.isFile
                        fileName: row.fileName
                        sizeText: row.sizeText
                        fileSize: row.fileSize
                        localPath: row.mine ? "" : row.localPath
                        deleteAt: row.mine ? 0 : row.deleteAt
                        sentBytes: row.sentBytes
                        textColor: row.mine ? "white" : AppTheme.colors.textPrimary
                        chat: row.chat
                    }
                }
            }
        }
    }
}
