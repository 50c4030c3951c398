import QtQuick
import Dovrek.Theme
import Dovrek.Widgets
import Dovrek.Auth
import Dovrek.Profile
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
    // The signed-in user, in compact mode only.
    Item {
        id: userCardSlot
        objectName: "userCardSlot"
        anchors.top: actionBar.bottom
        width: parent.width
        height: !section.expanded && Auth.signedIn ? 70 : 0
        clip: true
        visible: height > 0
        Behavior on height { NumberAnimation { duration: 220; easing.type: Easing.OutCubic } }
        UserCard {
            objectName: "userCard"
            width: parent.width
            height: 70
            user: Auth.signedIn ? Auth.user : null
        }
    }
    ChatPanel {
        objectName: "chatPanel"
        anchors.top: userCardSlot.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        userName: Auth.user ? Auth.user.effectiveName : ""
        // Hidden to the tray or minimised: new LAN messages raise a notification.
        windowShown: Window.window !== null && Window.window.visible
                     && Window.window.visibility !== Window.Minimized
    }
}
