import QtQuick
import Dovrek.Theme
import Dovrek.Widgets
import Dovrek.OnlineChat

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
    // The friends manager, until the contact panel holds it as one of its views.
    OnlineChatScreen {
        objectName: "friendsManager"
        anchors.top: actionBar.bottom
        anchors.bottom: parent.bottom
        width: parent.width
    }
}
