import QtQuick
import Dovrek.Theme
import Dovrek.Widgets
import Dovrek.Profile

// The signed-in user as online, above the contacts: the avatar letter of the
// display name with a green dot, the effective name and "Online".
Rectangle {
    id: card
    property var user: null
    readonly property string name: user ? user.effectiveName : ""

    implicitHeight: 70
    color: AppTheme.colors.surface
    Accessible.role: Accessible.StaticText
    Accessible.name: name + " Online"

    Item {
        id: avatar
        anchors.left: parent.left
        anchors.leftMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        width: 42
        height: 42
        Rectangle {
            anchors.fill: parent
            radius: width / 2
            color: AppTheme.colors.accent
            Text {
                objectName: "userCardLetter"
                anchors.centerIn: parent
                text: ProfileText.avatarLetter(card.user ? card.user.displayName : "")
                textFormat: Text.PlainText
                color: "white"
                font.family: AppTheme.fontFamily
                font.pixelSize: 18
                font.weight: Font.Bold
            }
        }
        Rectangle {
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            width: 12
            height: 12
            radius: 6
            color: AppTheme.colors.success
            border.width: 2
            border.color: card.color
        }
    }
    Column {
        anchors.left: avatar.right
        anchors.leftMargin: 12
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 3
        Text {
            objectName: "userCardName"
            width: parent.width
            text: card.name
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: AppTheme.colors.textPrimary
            font: AppTheme.titleMedium
        }
        Row {
            spacing: 6
            Rectangle {
                anchors.verticalCenter: parent.verticalCenter
                width: 7; height: 7; radius: 3.5
                color: AppTheme.colors.success
            }
            Text {
                text: "Online"
                color: AppTheme.colors.success
                font: AppTheme.bodySmall
            }
        }
    }
    Divider { anchors.bottom: parent.bottom; width: parent.width }
}
