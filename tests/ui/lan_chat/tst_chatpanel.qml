import QtQuick
import QtTest
import Dovrek.Providers
import Dovrek.Theme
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
            WindowMode.activeLanPeer = undefined
            WindowMode.lanPeers = [Peer.value("Bat", "127.0.0.9", 54321)]
            WindowMode.lanDiscovering = false
        }

        // Contact i of the list as shown: its roles by name.
        function row(panel, i) {
            const model = panel.contacts.model
            const index = model.index(i, 0)
            return {
                kind: model.data(index, ContactModel.KindRole),
                name: model.data(index, ContactModel.NameRole),
                subtitle: model.data(index, ContactModel.SubtitleRole),
                unread: model.data(index, ContactModel.UnreadRole),
            }
        }

        // The contacts as listed, each section's title before its first row.
        function labels(panel) {
            const model = panel.contacts.model
            const out = []
            let section = ""
            for (let i = 0; i < model.count; ++i) {
                const r = row(panel, i)
                if (r.kind !== section)
                    out.push("[" + model.sectionTitles[r.kind] + "]")
                section = r.kind
                out.push(r.name)
            }
            return out.join(", ")
        }

        // The section labels drawn, top to bottom.
        function shownHeaders(panel) {
            const list = findChild(panel, "contactRows")
            const found = []
            const items = list.contentItem.children
            for (let i = 0; i < items.length; ++i) {
                const label = findChild(items[i], "sectionLabel")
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
            // The dialog takes the focus on its safe answer; Enter keeps.
            tryCompare(dialog, "opened", true)
            tryVerify(() => findChild(panel, "keepButton").activeFocus)
            keyClick(Qt.Key_Return)
            tryCompare(dialog, "visible", false)

            // BAT is the LAN peer Bat: listed once, under LAN.
            tryCompare(panel.contacts, "loading", false)
            compare(labels(panel), "[LAN], Bat, [ONLINE · 1], Дорж, [OFFLINE · 1], Туяа")
            const search = findChild(findChild(panel, "contactList"), "searchField")
            // The field shows its edge (the control edge colour, 3:1 on the panel).
            const frame = findChild(panel, "searchFrame")
            verify(Qt.colorEqual(frame.border.color, AppTheme.colors.controlEdge))
            search.text = "ДО"
            compare(labels(panel), "[ONLINE · 1], Дорж")
            findChild(findChild(panel, "contactList"), "clearSearch").press()
            compare(search.text, "")
            compare(labels(panel), "[LAN], Bat, [ONLINE · 1], Дорж, [OFFLINE · 1], Туяа")
            // The headers on screen follow the list as it changes.
            WindowMode.lanPeers = []
            compare(labels(panel), "[ONLINE · 2], BAT, Дорж, [OFFLINE · 1], Туяа")
            tryVerify(() => shownHeaders(panel) === "ONLINE · 2,OFFLINE · 1")
            WindowMode.lanPeers = [Peer.value("Bat", "127.0.0.9", 54321)]
            tryVerify(() => shownHeaders(panel) === "LAN,ONLINE · 1,OFFLINE · 1")
            search.text = "nobody"
            tryCompare(findChild(panel, "emptyContacts"), "visible", true)
            search.text = ""

            // A LAN row opens the conversation; back shows the list again.
            const list = findChild(panel, "contactList")
            panel.contacts.activate(0) // the first contact: Bat
            compare(WindowMode.activeLanPeer.address, "127.0.0.9")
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

        // By keyboard: the contacts are one tab stop, the arrows (Home, End)
        // move through them, Enter opens one; "Найз нэмэх" by Space, and the
        // friends manager's back button by Escape, which gives the focus back.
        function test_keyboard() {
            const panel = createTemporaryObject(panelComponent, root)
            const dialog = () => findChild(panel, "staleDialog")
            tryVerify(() => dialog() !== null && dialog().opened, 3000)
            keyClick(Qt.Key_Escape)
            tryCompare(dialog(), "visible", false)
            tryCompare(panel.contacts, "loading", false)
            const focused = () => panel.Window.activeFocusItem
            const focusedName = () => focused() ? focused().Accessible.name : ""
            const search = findChild(findChild(panel, "contactList"), "searchField")
            search.forceActiveFocus()
            keyClick(Qt.Key_Tab)
            compare(focusedName(), "Bat")
            keyClick(Qt.Key_Down)
            compare(focusedName(), "Дорж")
            keyClick(Qt.Key_Down)
            compare(focusedName(), "Туяа")
            keyClick(Qt.Key_Down)
            compare(focusedName(), "Туяа")
            keyClick(Qt.Key_Up)
            compare(focusedName(), "Дорж")
            keyClick(Qt.Key_Home)
            compare(focusedName(), "Bat")
            keyClick(Qt.Key_End)
            compare(focusedName(), "Туяа")
            // One stop: Tab leaves the list, Shift+Tab comes back to its row.
            keyClick(Qt.Key_Tab)
            verify(["Bat", "Дорж", "Туяа"].indexOf(focusedName()) < 0)
            keyClick(Qt.Key_Backtab, Qt.ShiftModifier)
            compare(focusedName(), "Туяа")
            keyClick(Qt.Key_Home)
            keyClick(Qt.Key_Return)
            compare(WindowMode.activeLanPeer.address, "127.0.0.9")
            WindowMode.activeLanPeer = undefined

            const add = findChild(panel, "addFriendButton")
            add.forceActiveFocus()
            keyClick(Qt.Key_Space)
            verify(panel.friendsManagerShown)
            tryVerify(() => findChild(panel, "friendsManager").item !== null)
            const manager = findChild(panel, "friendsManager").item
            tryVerify(() => manager.activeFocus || isInside(focused(), manager))
            keyClick(Qt.Key_Escape)
            verify(!panel.friendsManagerShown)
            tryVerify(() => add.activeFocus)
        }
        function isInside(item, ancestor) {
            for (let p = item; p; p = p.parent)
                if (p === ancestor)
                    return true
            return false
        }

        // A LAN message for a conversation not on show counts on its row until
        // the conversation is opened.
        function test_unreadCountOnTheRow() {
            // The peer is where the messages come from (LanTestPeer sends from 127.0.0.1).
            WindowMode.lanPeers = [Peer.value("Bat", "127.0.0.1", 54321)]
            const panel = createTemporaryObject(panelComponent, root)
            Peer.sendText("сайн уу", "Bat")
            Peer.sendText("байна уу", "Bat")
            const list = findChild(panel, "contactRows")
            tryVerify(() => list.count > 0 && row(panel, 0).unread === 2, 3000)
            tryVerify(() => {
                for (let i = 0; i < list.contentItem.children.length; ++i) {
                    const badge = findChild(list.contentItem.children[i], "unreadBadge")
                    if (badge && badge.visible) return true
                }
                return false
            })
            panel.contacts.activate(0)
            tryVerify(() => row(panel, 0).unread === 0)
            compare(findChild(panel, "messageList").count, 2)
        }

        // Two peers claiming one name are told apart by their addresses.
        function test_sameNameShowsTheAddress() {
            const panel = createTemporaryObject(panelComponent, root)
            WindowMode.lanPeers = [Peer.value("Bat", "127.0.0.9", 54321),
                                           Peer.value("bat", "127.0.0.66", 54321),
                                           Peer.value("Сараа", "127.0.0.7", 54321)]
            compare(row(panel, 0).subtitle, "Локал сүлжээ · 127.0.0.9")
            compare(row(panel, 1).subtitle, "Локал сүлжээ · 127.0.0.66")
            compare(row(panel, 2).subtitle, "Локал сүлжээ")
        }

        function test_scanButtonBusyWhileScanning() {
            const panel = createTemporaryObject(panelComponent, root)
            const scan = findChild(panel, "scanButton")
            const before = WindowMode.lanScanRequest
            WindowMode.lanDiscovering = true
            verify(scan.busy)
            scan.press()
            compare(WindowMode.lanScanRequest, before)
            WindowMode.lanDiscovering = false
            scan.press()
            compare(WindowMode.lanScanRequest, before + 1)
            // The panel's own LAN screen took the request and scans.
            tryCompare(WindowMode, "lanDiscovering", true)
            tryCompare(WindowMode, "lanDiscovering", false, 5000)
        }
    }
}
