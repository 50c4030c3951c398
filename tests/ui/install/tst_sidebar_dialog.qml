import QtQuick
import QtTest
import Dovrek.Providers
import Dovrek.Library
import Dovrek.Shell
import Dovrek.Update

// The sidebar's active item and live update count, and the one update
// dialog that Bootstrap's offers open.
Item {
    id: root
    width: 1000
    height: 800

    Component {
        id: sidebarComponent
        ExpandedSidebar { height: 700 }
    }
    Component {
        id: hostComponent
        UpdateDialogHost {}
    }
    // A window of a given size for the dialog, at the top left.
    Component {
        id: windowComponent
        Item {
            property alias host: host
            UpdateDialogHost { id: host }
        }
    }

    TestCase {
        name: "SidebarAndDialog"
        when: windowShown

        function reset() {
            Fixture.clearRows()
            tryVerify(function() { Installs.revision; return Installs.libraryItems().filter(function(i) { return i.isInstalled }).length === 0 }, 5000)
        }

        function test_active_item_data() {
            return [
                { tag: "store", location: "/store", active: "navBrowse" },
                { tag: "detail", location: "/store/notes", active: "navBrowse" },
                { tag: "library", location: "/library", active: "navLibrary" },
                { tag: "updates", location: "/updates", active: "navUpdates" },
                { tag: "purchase", location: "/purchase/42", active: "" },
            ]
        }
        function test_active_item(data) {
            const bar = createTemporaryObject(sidebarComponent, root, { location: data.location })
            for (const name of ["navBrowse", "navLibrary", "navUpdates", "navProfile"])
                compare(findChild(bar, name).active, name === data.active, name)
        }

        function test_live_badge() {
            reset()
            const bar = createTemporaryObject(sidebarComponent, root, { location: "/store" })
            const badge = findChild(findChild(bar, "navUpdates"), "navBadge")
            tryCompare(badge, "visible", false)
            Fixture.addRow("s1", "One", "1.0", "K", "1.1")
            Fixture.addRow("s2", "Two", "1.0", "K", "2.0")
            Fixture.addRow("s3", "Three", "1.0", "K")
            tryCompare(badge, "visible", true, 5000)
            tryCompare(findChild(bar, "navUpdates"), "badge", 2)
            compare(findChild(bar, "navUpdates").Accessible.name, "Updates 2")
        }

        function offer(forced, url, changelog) {
            return { version: "2.0.0", downloadUrl: url, forceUpdate: forced, changelog: changelog === undefined ? "" : changelog }
        }

        function test_dialog_forced_and_single() {
            const host = createTemporaryObject(hostComponent, root)
            // The dialog is made with the first offer.
            compare(findChild(host, "updateDialog"), null)
            Fixture.offerUpdate(offer(true, Fixture.installerUrl()))
            const dialog = findChild(host, "updateDialog")
            tryCompare(dialog, "opened", true)
            // More offers while it is open: still one dialog, still forced.
            Fixture.offerUpdate(offer(false, Fixture.installerUrl()))
            compare(dialog.forced, true)
            compare(findChild(dialog.contentItem, "updateLater").visible, false)
            compare(findChild(dialog.contentItem, "updateChangelog").visible, false)
            keyClick(Qt.Key_Escape)
            mouseClick(root, 5, 5)
            wait(100)
            compare(dialog.visible, true)
            // Update Now downloads and starts the installer, and the client
            // ends with code 0 (recorded here instead).
            findChild(dialog.contentItem, "updateNow").clicked()
            tryCompare(Fixture, "exits", [0], 10000)
        }

        // The dialog opens 2 s after start, while the window is still the
        // compact strip: it fits there and in any other window the client
        // can have (200 x 300 at the least), buttons and texts included.
        function test_dialog_fits_the_window_data() {
            return [
                { tag: "smallest window", width: 200, height: 300 },
                { tag: "compact strip, narrowest", width: 273, height: 768 },
                { tag: "compact strip, widest", width: 384, height: 800 },
                { tag: "expanded", width: 1000, height: 800 },
            ]
        }
        function test_dialog_fits_the_window(data) {
            const win = createTemporaryObject(windowComponent, root, { width: data.width, height: data.height })
            Fixture.offerUpdate(offer(false, Fixture.installerUrl(),
                                      "Шинэ хувилбар: хурдан ачаалал, олон засвар, шинэ дизайн ба бусад сайжруулалт."))
            const dialog = findChild(win.host, "updateDialog")
            tryCompare(dialog, "opened", true)
            const inside = function(item, what) {
                const p = item.mapToItem(win, 0, 0)
                verify(p.x >= 0 && p.y >= 0, what + " starts outside the window: " + p.x + "," + p.y)
                verify(p.x + item.width <= data.width + 0.5 && p.y + item.height <= data.height + 0.5,
                       what + " ends outside the window: " + (p.x + item.width) + "," + (p.y + item.height))
            }
            inside(dialog.background, "the dialog")
            if (data.width >= 424)
                compare(dialog.width, 400)
            for (const name of ["updateLater", "updateNow"]) {
                const button = findChild(dialog.contentItem, name)
                inside(button, name)
                verify(button.contentItem.implicitWidth <= button.availableWidth + 0.5, name + " cut: " + button.contentItem.implicitWidth)
            }
            const title = findChild(dialog.contentItem, "updateTitle")
            verify(title.contentWidth <= title.width + 0.5, "title cut")
            inside(title, "the title")
            UpdateOffers.dismiss()
            dialog.close()
            tryCompare(dialog, "visible", false)
        }

        function test_dialog_later_and_failure() {
            const host = createTemporaryObject(hostComponent, root)
            Fixture.offerUpdate(offer(false, Fixture.installerUrl(), "Шинэ"))
            const dialog = findChild(host, "updateDialog")
            tryCompare(dialog, "opened", true)
            compare(findChild(dialog.contentItem, "updateChangelog").text, "Шинэ")
            findChild(dialog.contentItem, "updateLater").clicked()
            tryCompare(dialog, "visible", false)
            compare(UpdateOffers.pending, false)
            // An http address fails the update: the dialog closes with the red bar.
            Fixture.offerUpdate(offer(true, "http://127.0.0.1:9/dovrek.exe"))
            tryCompare(dialog, "opened", true)
            findChild(dialog.contentItem, "updateNow").clicked()
            tryCompare(dialog, "visible", false, 5000)
            const bar = host.children[host.children.length - 1]
            tryVerify(function() { return bar.text.indexOf("Update failed: ") === 0 })
        }
    }
}
