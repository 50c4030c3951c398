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
            for (let i = 0; i < list.count; ++i) {
                const row = list.model[i]
                out.push(row.kind === "header" ? "[" + row.section + "]" : row.name)
            }
            return out.join(", ")
        }

        // The section labels drawn, top to bottom.
        function shownHeaders(panel) {
            const list = findChild(panel, "contactRows")
            const found = []
            const items = list.contentItem.children
            for (let i = 0; i < items.length; ++i) {
                const label = items[i].item ? findChild(items[i].item, "sectionLabel") : null
                if (label && items[i].visible)
                    found.push({ y: items[i].y, text: label.text })
            }
            found.sort((a, b) => a.y - b.y)
            return found.map(f => f.text).join(",")
        }

        // While the backend cannot be reached the list says the friends need
        // a connection; back online, they load again at once.
        function test_offlineBar() {
            const panel = createTemporaryObject(panelComponent, root)
            tryVerify(() => labels(panel).indexOf("Дорж") >= 0)
            const bar = findChild(panel, "offlineBar")
            verify(!bar.visible)
            Friends.setStoreOffline(true)
            verify(bar.visible)
            compare(bar.text, "Интернэт холболт шаардлагатай")
            verify(bar.height > 0)
            const loads = Friends.loads()
            Friends.setStoreOffline(false)
            verify(!bar.visible)
            compare(Friends.loads(), loads + 1)
        }

        function test_listViewsAndStaleOffer() {
            const panel = createTemporaryObject(panelComponent, root)
            verify(panel !== null)
            // Asked once, about the friend last seen 16 days ago.
            tryVerify(() => findChild(panel, "staleDialog") !== null, 3000)
            const dialog = findChild(panel, "staleDialog")
            tryCompare(dialog, "visible", true, 3000)
            compare(dialog.title, "Идэвхгүй хэрэглэгч")
            compare(dialog.contentItem.text,
                    "Туяа 15 хоногоос дээш хугацаанд идэвхгүй байна.\nУстгаж чатын түүхийг арилгах уу?")
            findChild(panel, "keepButton").clicked()
            tryCompare(dialog, "visible", false)

            // BAT is the LAN peer Bat: listed once, under LAN.
            tryCompare(panel.contacts, "loading", false)
            compare(labels(panel), "[LAN], Bat, [ONLINE · 1], Дорж, [OFFLINE · 1], Туяа")
            const search = findChild(findChild(panel, "contactList"), "searchField")
            search.text = "ДО"
            compare(labels(panel), "[ONLINE · 1], Дорж")
            findChild(findChild(panel, "contactList"), "clearSearch").press()
            compare(search.text, "")
            compare(labels(panel), "[LAN], Bat, [ONLINE · 1], Дорж, [OFFLINE · 1], Туяа")
            // The headers on screen follow the list as it changes.
            WindowMode.lanPeersProvider = []
            compare(labels(panel), "[ONLINE · 2], BAT, Дорж, [OFFLINE · 1], Туяа")
            tryVerify(() => shownHeaders(panel) === "ONLINE · 2,OFFLINE · 1")
            WindowMode.lanPeersProvider = [{ name: "Bat", address: "127.0.0.9", port: 54321 }]
            tryVerify(() => shownHeaders(panel) === "LAN,ONLINE · 1,OFFLINE · 1")
            search.text = "nobody"
            tryCompare(findChild(panel, "emptyContacts"), "visible", true)
            search.text = ""

            // A LAN row opens the conversation; back shows the list again.
            const list = findChild(panel, "contactList")
            panel.contacts.activate(0) // the first contact: Bat
            compare(WindowMode.activeLanPeerProvider.address, "127.0.0.9")
            verify(findChild(panel, "lanChatScreen").visible)
            verify(!list.visible)
            findChild(panel, "backButton").press()
            verify(list.visible)

            // "Найз нэмэх" shows the friends manager's place; it is made then,
            // not with the panel.
            compare(findChild(panel, "backBtn"), null)
            findChild(panel, "addFriendButton").press()
            verify(findChild(panel, "friendsManager").visible)
            verify(findChild(panel, "backBtn").visible)
            verify(!list.visible)
            findChild(panel, "backBtn").activated()
            verify(!panel.friendsManagerShown)
            verify(list.visible)
            verify(!dialog.visible) // not asked again by this panel
        }

        // A LAN message for a conversation not on show counts on its row until
        // the conversation is opened.
        function test_unreadCountOnTheRow() {
            // The peer is where the messages come from (LanTestPeer sends from 127.0.0.1).
            WindowMode.lanPeersProvider = [{ name: "Bat", address: "127.0.0.1", port: 54321 }]
            const panel = createTemporaryObject(panelComponent, root)
            Peer.sendText("сайн уу", "Bat")
            Peer.sendText("байна уу", "Bat")
            const list = findChild(panel, "contactRows")
            tryVerify(() => list.model.length > 1 && list.model[1].unread === 2, 3000)
            tryVerify(() => {
                for (let i = 0; i < list.contentItem.children.length; ++i) {
                    const row = list.contentItem.children[i].item
                    const badge = row ? findChild(row, "unreadBadge") : null
                    if (badge && badge.visible) return true
                }
                return false
            })
            panel.contacts.activate(0)
            tryVerify(() => panel.contacts.rows[1].unread === 0)
            compare(findChild(panel, "messageList").count, 2)
        }

        // Two peers claiming one name are told apart by their addresses.
        function test_sameNameShowsTheAddress() {
            const panel = createTemporaryObject(panelComponent, root)
            WindowMode.lanPeersProvider = [{ name: "Bat", address: "127.0.0.9", port: 54321 },
                                           { name: "bat", address: "127.0.0.66", port: 54321 },
                                           { name: "Сараа", address: "127.0.0.7", port: 54321 }]
            const rows = panel.contacts.rows
            compare(rows[1].subtitle, "Локал сүлжээ · 127.0.0.9")
            compare(rows[2].subtitle, "Локал сүлжээ · 127.0.0.66")
            compare(rows[3].subtitle, "Локал сүлжээ")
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
