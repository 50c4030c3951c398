import QtQuick
import Dovrek.Theme
import Dovrek.Widgets

// A friend request to the user: accept or decline.
Item {
    id: row
    property var request
    signal accept()
    signal decline()

    height: 56
    Accessible.role: Accessible.ListItem
    Accessible.name: request.displayName

    OnlineAvatar {
        id: avatar
        x: 14
        anchors.verticalCenter: parent.verticalCenter
        name: row.request.displayName
    }
    Text {
        anchors.left: avatar.right
        anchors.leftMargin: 12
        anchors.right: actions.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        text: row.request.displayName
        textFormat: Text.PlainText
        elide: Text.ElideRight
        color: AppTheme.colors.textPrimary
        font.family: AppTheme.fontFamily
        font.pixelSize: 14
        font.weight: Font.Medium
    }
    Row {
        id: actions
        anchors.right: parent.right
        anchors.rightMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        spacing: 6
        SmallBtn {
            objectName: "acceptBtn"
            icon: "check"
            label: "Зөвшөөрөх"
            tint: AppTheme.colors.success
            onActivated: row.accept()
        }
        SmallBtn {
            objectName: "declineBtn"
            icon: "close"
            label: "Татгалзах"
            tint: AppTheme.colors.error
            onActivated: row.decline()
        }
    }
}
