import QtQuick
import Dovrek.Theme
import Dovrek.Widgets

// A friend: avatar, name and online state; a click opens the conversation.
// A row of a friends list model (ContactModel).
Rectangle {
    id: row
    required property string name
    required property string userId
    required property bool online
    signal activated()

    height: 56
    color: mouse.containsMouse ? AppTheme.colors.surfaceHover : "transparent"
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: row.name !== "" ? row.name : "?"
    Accessible.onPressAction: activated()
    Keys.onReturnPressed: activated()
    Keys.onEnterPressed: activated()
    Keys.onSpacePressed: activated()

    OnlineAvatar {
        id: avatar
        x: 14
        anchors.verticalCenter: parent.verticalCenter
        name: row.name
        online: row.online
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
            text: row.name
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: AppTheme.colors.textPrimary
            font.family: AppTheme.fontFamily
            font.pixelSize: 14
            font.weight: Font.Medium
        }
        Text {
            text: row.online ? "Online" : "Офлайн"
            color: row.online ? AppTheme.colors.success : AppTheme.colors.textSecondary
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
