import QtQuick
import Dovrek.Theme
import Dovrek.Widgets

// A found user with the one action their relation allows.
Item {
    id: row
    property var user
    signal chat()
    signal addFriend()
    signal accept()
    signal cancelOrDelete()

    height: 60
    Accessible.role: Accessible.ListItem
    Accessible.name: user.displayName
    Accessible.description: user.email

    OnlineAvatar {
        id: avatar
        x: 14
        anchors.verticalCenter: parent.verticalCenter
        name: row.user.displayName
        online: row.user.isOnline
    }
    Column {
        anchors.left: avatar.right
        anchors.leftMargin: 12
        anchors.right: actions.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        Text {
            width: parent.width
            text: row.user.displayName
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: AppTheme.colors.textPrimary
            font.family: AppTheme.fontFamily
            font.pixelSize: 14
            font.weight: Font.Medium
        }
        Text {
            width: parent.width
            text: row.user.email
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: AppTheme.colors.textSecondary
            font.family: AppTheme.fontFamily
            font.pixelSize: 12
        }
    }
    Row {
        id: actions
        anchors.right: parent.right
        anchors.rightMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        spacing: 6

        SmallBtn {
            objectName: "chatBtn"
            visible: row.user.isFriend
            icon: "chat"
            label: "Чатлах"
            onActivated: row.chat()
        }
        Text {
            visible: row.user.sentRequest
            anchors.verticalCenter: parent.verticalCenter
            text: "Хүлээгдэж байна"
            color: AppTheme.colors.textSecondary
            font.family: AppTheme.fontFamily
            font.pixelSize: 12
        }
        SmallBtn {
            objectName: "acceptBtn"
            visible: row.user.receivedRequest
            icon: "check"
            label: "Зөвшөөрөх"
            tint: AppTheme.colors.success
            onActivated: row.accept()
        }
        SmallBtn {
            objectName: "cancelBtn"
            visible: row.user.sentRequest || row.user.receivedRequest
            icon: "close"
            label: row.user.sentRequest ? "Хүсэлт цуцлах" : "Татгалзах"
            tint: AppTheme.colors.error
            onActivated: row.cancelOrDelete()
        }
        SmallBtn {
            objectName: "addBtn"
            visible: !row.user.isFriend && !row.user.sentRequest && !row.user.receivedRequest
            icon: "person_add"
            label: "Найз нэмэх"
            onActivated: row.addFriend()
        }
    }
}
