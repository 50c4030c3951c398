import QtQuick
import Dovrek.LanChat
import Dovrek.Theme

// A peer's round avatar: the first letter of its name on the accent tint,
// with the online dot at its lower right.
Item {
    id: avatar
    property string name: ""
    property real size: 36

    width: size
    height: size
    Accessible.ignored: true

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: Qt.rgba(AppTheme.colors.accent.r, AppTheme.colors.accent.g, AppTheme.colors.accent.b, 0.22)
        border.color: AppTheme.colors.accent
        border.width: 1
        Text {
            objectName: "avatarLetter"
            anchors.centerIn: parent
            text: LanFormat.avatarLetter(avatar.name)
            textFormat: Text.PlainText
            color: AppTheme.colors.accent
            font.family: AppTheme.fontFamily
            font.pixelSize: avatar.size * 0.42
            font.bold: true
        }
    }
    Rectangle {
        width: Math.max(8, avatar.size * 0.26)
        height: width
        radius: width / 2
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        color: AppTheme.colors.success
        border.color: AppTheme.colors.background
        border.width: 2
    }
}
