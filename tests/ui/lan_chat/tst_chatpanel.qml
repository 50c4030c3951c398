import QtQuick
import QtTest
import Dovrek.Providers
import Dovrek.Contacts

// The contact panel over scripted friends (BAT and Дорж online, Туяа offline
// and last seen 16 days ago) and LAN peers put into the window-mode cells.
Item {
    id: root
    width: 360
    height: 700

    Component {
        id: panelComponent
        ChatPanel {
            width: 360
            height: 700
            userName: "Бат"
        }
    }

    TestCase {
        name: "ChatPanel"
        when: windowShown

        function init() {
            WindowMode.activeLanPeerProvider = undefined
            WindowMode.lanPeersProvider = [{ name: "Bat", address: "127.0.0.9", port: 54321 }]
            WindowMode.lanDiscoveringProvider = false
        }

        function labels(panel) {
            const list = findChild(panel, "contactRows")
            const out = []
            for (let i = 0; i < list.count; ++i)
                out.push(list.model[i].section + "|" + list.model[i].name)
            return out.join(", ")
        }

        function test_listViewsAndStaleOffer() {
            const panel = createTemporaryObject(panelComponent, root)
            verify(panel !== null)
            // Asked once, about the friend last seen 16 days ago.
            const dialog = findChild(panel, "staleDialog")
            tryCompare(dialog, "visible", true, 3000)
            compare(dialog.title, "Идэвхгүй хэрэглэгч")
            compare(dialog.contentItem.text,
                    "Туяа 15 хоногоос дээш хугацаанд идэвхгүй байна.\nУстгаж чатын түүхийг арилгах уу?")
            findChild(panel, "keepButton").clicked()
            tryCompare(dialog, "visible", false)

            // BAT is the LAN peer Bat: listed once, under LAN.
            tryCompare(panel.contacts, "loading", false)
            compare(labels(panel), "LAN|Bat, ONLINE · 1|Дорж, OFFLINE · 1|Туяа")
            const search = findChild(panel, "searchField")
            search.text = "ДО"
            compare(labels(panel), "ONLINE · 1|Дорж")
            findChild(panel, "clearSearch").press()
            compare(search.text, "")
            compare(labels(panel), "LAN|Bat, ONLINE · 1|Дорж, OFFLINE · 1|Туяа")
            search.text = "nobody"
            tryCompare(findChild(panel, "emptyContacts"), "visible", true)
            search.text = ""

            // A LAN row opens the conversation; back shows the list again.
            const list = findChild(panel, "contactList")
            panel.contacts.activate(0)
            compare(WindowMode.activeLanPeerProvider.address, "127.0.0.9")
            verify(findChild(panel, "lanChatScreen").visible)
            verify(!list.visible)
            findChild(panel, "backButton").press()
            verify(list.visible)

            // "Найз нэмэх" shows the friends manager's place.
            findChild(panel, "addFriendButton").press()
            verify(findChild(panel, "friendsManagerSlot").visible)
            verify(!list.visible)
            panel.friendsManagerShown = false
            verify(list.visible)
            verify(!dialog.visible) // not asked again by this panel
        }

        function test_scanButtonBusyWhileScanning() {
            const panel = createTemporaryObject(panelComponent, root)
            const scan = findChild(panel, "scanButton")
            const before = WindowMode.lanScanRequestProvider
            WindowMode.lanDiscoveringProvider = true
            verify(scan.busy)
            scan.press()
            compare(WindowMode.lanScanRequestProvider, before)
            WindowMode.lanDiscoveringProvider = false
            scan.press()
            compare(WindowMode.lanScanRequestProvider, before + 1)
            // The panel's own LAN screen took the request and scans.
            tryCompare(WindowMode, "lanDiscoveringProvider", true)
            tryCompare(WindowMode, "lanDiscoveringProvider", false, 5000)
        }
    }
}
