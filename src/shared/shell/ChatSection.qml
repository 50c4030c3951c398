import QtQuick
import Dovrek.Theme
import Dovrek.Widgets
import Dovrek.Auth
import Dovrek.Contacts

// The right-hand section of the shell: the action bar above the contacts.
// The user card and the contact panel fill the space below it.
Rectangle {
    id: section
    property bool expanded: false
    signal openMarket()
    signal closeMarket()

    color: AppTheme.colors.background

    Divider {
        visible: section.expanded
        width: 1
        height: parent.height
        z: 1
    }
    ChatPanelActionBar {
        id: actionBar
        objectName: "actionBar"
        width: parent.width
        expanded: section.expanded
        onActivated: section.expanded ? section.closeMarket() : section.openMarket()
    }
    ChatPanel {
        objectName: "chatPanel"
        anchors.top: actionBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        userName: Auth.user ? Auth.user.effectiveName : ""
        // Hidden to the tray or minimised: new LAN messages raise a notification.
        windowShown: Window.window !== null && Window.window.visible
                     && Window.window.visibility !== Window.Minimized
    }
}
