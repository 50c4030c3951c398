import QtQuick
import Dovrek.Theme
import Dovrek.OnlineChat

// A round avatar with the name's first character, and a dot when online.
Item {
    id: avatar
    property string name: ""
    property bool online: false
    property color accent: AppTheme.colors.accent
    property color dotColor: AppTheme.colors.success
    property color ringColor: AppTheme.colors.background
    property real size: 36

    implicitWidth: size
    implicitHeight: size
    Accessible.ignored: true

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: avatar.accent
        Text {
            objectName: "avatarLetter"
            anchors.centerIn: parent
            text: ChatText.initial(avatar.name)
            textFormat: Text.PlainText
            color: "white"
            font.family: AppTheme.fontFamily
            font.pixelSize: avatar.size * 0.42
            font.weight: Font.DemiBold
        }
    }
    Rectangle {
        objectName: "onlineDot"
        visible: avatar.online
        width: avatar.size * 0.3
        height: width
        radius: width / 2
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        color: avatar.dotColor
        border.width: 2
        border.color: avatar.ringColor
    }
}
