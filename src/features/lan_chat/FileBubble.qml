import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Dovrek.Theme
import Dovrek.Widgets
import Dovrek.LanChat

// The content of a file message's bubble: name and size; for a received file
// the "Нээх" link and the countdown to its deletion; for a file being sent
// the bytes sent so far.
ColumnLayout {
    id: bubble
    property string fileName: ""
    property string sizeText: ""
    property real fileSize: 0
    property string localPath: ""
    property real deleteAt: 0
    property real sentBytes: -1
    property color textColor: AppTheme.colors.textPrimary
    property var chat: null
    property real now: Date.now()
    readonly property string countdown: LanFormat.countdownText(deleteAt, now)

    spacing: 4

    RowLayout {
        spacing: 8
        Icon { name: "insert_drive_file"; size: 22; color: bubble.textColor }
        Text {
            objectName: "fileName"
            Layout.fillWidth: true
            Layout.maximumWidth: 200
            text: bubble.fileName !== "" ? bubble.fileName : "Файл"
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: bubble.textColor
            font.family: AppTheme.fontFamily
            font.pixelSize: 13
        }
    }
    Text {
        objectName: "fileSize"
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        visible: bubble.sizeText !== ""
        text: bubble.sentBytes >= 0 && bubble.fileSize > 0
              ? LanFormat.progressText(bubble.sentBytes, bubble.fileSize)
              : bubble.sizeText
        textFormat: Text.PlainText
        color: bubble.textColor
        opacity: 0.8
        font.family: AppTheme.fontFamily
        font.pixelSize: 11
    }
    Rectangle {
        objectName: "sendProgress"
        visible: bubble.sentBytes >= 0
        Layout.fillWidth: true
        Layout.preferredWidth: 160
        height: 3
        radius: 1.5
        color: Qt.rgba(1, 1, 1, 0.3)
        Accessible.role: Accessible.ProgressBar
        Accessible.name: "Илгээж байна"
        Rectangle {
            width: bubble.fileSize > 0 ? parent.width * Math.min(1, bubble.sentBytes / bubble.fileSize) : 0
            height: parent.height
            radius: parent.radius
            color: "white"
        }
    }
    RowLayout {
        visible: bubble.localPath !== ""
        spacing: 10
        Text {
            id: openLink
            objectName: "openLink"
            text: "Нээх"
            textFormat: Text.PlainText
            font.underline: true
            font.family: AppTheme.fontFamily
            font.pixelSize: 12
            color: AppTheme.colors.accentText
            Accessible.role: Accessible.Link
            Accessible.name: text
            Accessible.onPressAction: bubble.open()
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: bubble.open()
            }
        }
        Text {
            objectName: "countdown"
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            visible: bubble.countdown !== ""
            text: bubble.countdown
            textFormat: Text.PlainText
            color: AppTheme.colors.textSecondary
            font.family: AppTheme.fontFamily
            font.pixelSize: 11
        }
    }
    Timer {
        running: bubble.deleteAt > 0 && bubble.countdown !== ""
        interval: 1000
        repeat: true
        onTriggered: bubble.now = Date.now()
    }

    function open() {
        if (bubble.chat)
            bubble.chat.openReceived(bubble.localPath)
    }
}
