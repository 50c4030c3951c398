import QtQuick
import Dovrek.Theme
import Dovrek.Widgets
import Dovrek.OnlineChat

// A file message: the paper-clip, the label, and "Татаж авах" for an https
// link. Any other link is shown as text and never opened.
Column {
    id: content
    property string label: ""
    property string link: ""
    property color textColor: "white"
    readonly property bool openable: ChatText.isHttps(link)
    spacing: 4

    Row {
        spacing: 6
        width: parent.width
        Icon {
            name: "attach_file"
            size: 16
            color: content.textColor
        }
        Text {
            width: parent.width - 22
            text: content.label
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: content.textColor
            font.family: AppTheme.fontFamily
            font.pixelSize: 13
        }
    }
    Text {
        objectName: "downloadLink"
        visible: content.openable
        text: "Татаж авах"
        font.underline: true
        color: content.textColor
        font.family: AppTheme.fontFamily
        font.pixelSize: 12
        Accessible.role: Accessible.Link
        Accessible.name: text
        Accessible.onPressAction: ChatText.openLink(content.link)
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: ChatText.openLink(content.link)
        }
    }
    Text {
        objectName: "plainLink"
        visible: !content.openable && content.link !== ""
        width: parent.width
        text: content.link
        textFormat: Text.PlainText
        wrapMode: Text.WrapAnywhere
        color: content.textColor
        font.family: AppTheme.fontFamily
        font.pixelSize: 12
    }
}
