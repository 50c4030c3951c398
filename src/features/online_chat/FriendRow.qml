import QtQuick
import Dovrek.Theme
import Dovrek.Widgets

// A friend: avatar, name and online state; a click opens the conversation.
Rectangle {
    id: row
    property var user
    signal activated()

    height: 56
    color: mouse.containsMouse ? AppTheme.colors.surfaceHover : "transparent"
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: user.displayName
    Accessible.onPressAction: activated()
    Keys.onReturnPressed: activated()
    Keys.onEnterPressed: activated()
    Keys.onSpacePressed: activated()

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
        anchors.right: parent.right
        anchors.rightMargin: 14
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
            text: row.user.isOnline ? "Online" : "Офлайн"
            color: row.user.isOnline ? AppTheme.colors.success : AppTheme.colors.textSecondary
            font.family: AppTheme.fontFamily
            font.pixelSize: 12
        }
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: row.activated()
    }

    FocusRing {}
}
