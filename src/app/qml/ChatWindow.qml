import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Window
import Dovrek.Theme
import Dovrek.OnlineChat

// The frameless window of one online conversation. Its screen draws the title
// bar, which moves the window, minimises it and closes it (ending this
// process).
ApplicationWindow {
    id: root

    property string friendId: ""
    property string friendName: ""
    // The user this window belongs to ("" for whoever is signed in).
    property string userId: ""

    width: 380
    height: 580
    minimumWidth: 300
    minimumHeight: 400
    x: (Screen.width - width) / 2
    y: (Screen.height - height) / 2
    title: friendName
    flags: Qt.Window | Qt.FramelessWindowHint
    color: "transparent"
    locale: Qt.locale("en_US")

    ChatScreen {
        objectName: "chatScreen"
        anchors.fill: parent
        receiverId: root.friendId
        name: root.friendName
        userId: root.userId
        // Always the dark look, whichever the main window wears.
        colors: AppTheme.darkColors
        onStartMove: root.startSystemMove()
        onMinimize: root.showMinimized()
        onCloseWindow: Qt.quit()
    }
}
