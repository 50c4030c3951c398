import QtQuick
import QtTest
import Dovrek.Library
import Dovrek.Update

// The updates screen: the client's card, the rows with updates following the
// database, "Бүгдийг шинэчлэх" starting every update at once, a failure
// leaving the others running.
Item {
    id: root
    width: 900
    height: 900

    Component {
        id: screenComponent
        UpdatesScreen { anchors.fill: parent }
    }
    Component {
        id: libraryComponent
        LibraryScreen { width: 900; height: 900 }
    }

    TestCase {
        name: "UpdatesScreen"
        when: windowShown

        function rows(screen) {
            const list = findChild(screen, "updatesList")
            const out = []
            for (let i = 0; i < list.count; ++i)
                out.push(list.itemAtIndex(i))
            return out
        }
        function tileOf(library, name) {
            const list = findChild(library, "libraryList")
            for (let i = 0; list && i < list.count; ++i) {
                const tile = list.itemAtIndex(i)
                if (tile && findChild(tile, "tileName").text === name)
                    return tile
            }
            return null
        }
        // Waits until the list has laid out exactly these rows, in order.
        function shows(screen, names) {
            tryVerify(function() {
                const list = rows(screen)
                return list.length === names.length && list.every(function(r, i) {
                    return r !== null && findChild(r, "updateRowName").text === names[i]
                })
            }, 5000)
        }
        function reset() {
            Fixture.clearRows()
            tryVerify(function() { Installs.revision; return Installs.libraryItems().filter(function(i) { return i.isInstalled }).length === 0 }, 5000)
        }

        function test_self_update_card() {
            reset()
            Fixture.licensesList([])
            Fixture.clientVersion(200, JSON.stringify({ version: "1.0.0" }))
            const screen = createTemporaryObject(screenComponent, root)
            const card = findChild(screen, "selfUpdateCard")
            tryCompare(findChild(card, "selfUpToDate"), "visible", true, 10000)
            compare(findChild(card, "selfVersion").text, "v1.0.0")
            compare(findChild(screen, "updatesNone").visible, true)
            // A forced offer of the same version shows like any update; an
            // empty changelog names the version.
            Fixture.clientVersion(200, JSON.stringify({ version: "1.0.0", forceUpdate: true, downloadUrl: Fixture.installerUrl() }))
            findChild(card, "selfRecheck").clicked()
            compare(findChild(card, "selfVersion").text, "Шалгаж байна...")
            verify(findChild(card, "selfChecking").visible)
            tryCompare(findChild(card, "selfUpdateButton"), "visible", true, 10000)
            compare(findChild(card, "selfUpdateButton").text, "v1.0.0 болгох")
            compare(findChild(card, "selfNoteText").text, "v1.0.0 хувилбар гарсан байна")
        }

        function test_rows_follow_database_and_update_all() {
            reset()
            Fixture.addRow("a1", "Alpha", "1.0.0", "KA")
            Fixture.addRow("b2", "Beta", "1.0.0", "KB", "1.2.0")
            Fixture.addRow("c3", "Gamma", "3.0", "KC")
            const screen = createTemporaryObject(screenComponent, root)
            tryCompare(findChild(screen, "updatesCount"), "text", "1 шинэчлэлт байна", 5000)
            compare(findChild(screen, "updateAll").visible, false)
            compare(findChild(rows(screen)[0], "updateRowVersions").text, "1.0.0 → 1.2.0")
            // The update check marking a row adds it at once.
            Fixture.addRow("c3", "Gamma", "3.0", "KC", "3.1")
            tryCompare(findChild(screen, "updatesCount"), "text", "2 шинэчлэлт байна", 5000)
            verify(findChild(screen, "updateAll").visible)

            // Each update is checked against the store's current record: its
            // digest goes to the install, and its version is the one installed.
            const sumB = "b".repeat(64), sumC = "c".repeat(64)
            Fixture.storeRecord("b2", sumB, "1.2.0")
            Fixture.storeRecord("c3", sumC, "3.1")
            Fixture.clearStarted()
            findChild(screen, "updateAll").clicked()
            // Both start at once: the downloads run ahead and the installers
            // take their turns in the download side, not here.
            tryCompare(Fixture, "started", ["b2|KB|1.2.0|" + sumB, "c3|KC|3.1|" + sumC])
            tryVerify(function() { return rows(screen).every(function(r) { return findChild(r, "updateRowProgress").visible }) })
            verify(rows(screen).every(function(r) { return !findChild(r, "updateRowButton").visible }))
            verify(!findChild(screen, "updateAll").enabled)
            // A failure leaves the other running; the failed row keeps its mark.
            Fixture.finish("b2", "HTTP 500: broken")
            tryVerify(function() { return findChild(rows(screen)[0], "updateRowButton").visible })
            verify(findChild(rows(screen)[1], "updateRowProgress").visible)
            Fixture.finish("c3")
            tryCompare(findChild(screen, "updatesCount"), "text", "1 шинэчлэлт байна", 5000)
            compare(findChild(rows(screen)[0], "updateRowName").text, "Beta")

            // A single row's update is checked the same way; the store's newer
            // version is the one installed.
            Fixture.storeRecord("b2", sumB, "1.3.0")
            Fixture.clearStarted()
            findChild(rows(screen)[0], "updateRowButton").clicked()
            tryCompare(Fixture, "started", ["b2|KB|1.3.0|" + sumB])
            Fixture.finish("b2")
            tryCompare(findChild(screen, "updatesNone"), "visible", true, 5000)
        }

        // A skipped version and paused updates leave the list, the count and
        // "Бүгдийг шинэчлэх"; the library marks them and "Буцаах" brings them back.
        function test_skip_and_pause_hold_updates_back() {
            reset()
            Fixture.licensesList([])
            Fixture.addRow("s1", "Sigma", "1.0.0", "KS", "1.1.0")
            Fixture.addRow("t2", "Tau", "2.0.0", "KT", "2.1.0")
            Fixture.addRow("u3", "Upsilon", "3.0.0", "KU", "3.1.0")
            const screen = createTemporaryObject(screenComponent, root)
            tryCompare(findChild(screen, "updatesCount"), "text", "3 шинэчлэлт байна", 5000)
            const skip = findChild(rows(screen)[0], "skipVersion")
            compare(skip.Accessible.name, "Энэ хувилбарыг алгасах")
            skip.clicked()
            tryCompare(findChild(screen, "updatesCount"), "text", "2 шинэчлэлт байна", 5000)
            shows(screen, ["Tau", "Upsilon"])

            // The pause offers its lengths in place, reached by keyboard.
            const hold = findChild(rows(screen)[0], "updateRowHold")
            const pause = findChild(hold, "pauseUpdates")
            compare(pause.text, "Шинэчлэлт хүлээлгэх")
            pause.forceActiveFocus()
            keyClick(Qt.Key_Return)
            verify(!pause.visible)
            const week = findChild(hold, "pauseDays7")
            compare(findChild(hold, "pauseDays1").text, "1 өдөр")
            compare(week.text, "7 өдөр")
            compare(findChild(hold, "pauseDays30").text, "30 өдөр")
            verify(findChild(hold, "pauseDays1").activeFocus)
            keyClick(Qt.Key_Tab)
            verify(week.activeFocus)
            keyClick(Qt.Key_Return)
            tryCompare(findChild(screen, "updatesCount"), "text", "1 шинэчлэлт байна", 5000)
            compare(Installs.updateCount, 1)

            // "Бүгдийг шинэчлэх" needs two rows; the held ones are left out.
            Fixture.addRow("v4", "Phi", "4.0.0", "KV", "4.1.0")
            tryCompare(findChild(screen, "updatesCount"), "text", "2 шинэчлэлт байна", 5000)
            Fixture.storeRecord("u3", "", "3.1.0")
            Fixture.storeRecord("v4", "", "4.1.0")
            Fixture.clearStarted()
            findChild(screen, "updateAll").clicked()
            tryCompare(Fixture, "started", ["u3|KU|3.1.0|", "v4|KV|4.1.0|"])
            Fixture.finish("u3")
            Fixture.finish("v4")
            tryCompare(findChild(screen, "updatesNone"), "visible", true, 5000)

            // The library marks both holds; undoing one offers its update again.
            const items = Installs.libraryItems()
            const held = {}
            for (let i = 0; i < items.length; ++i)
                held[items[i].appId] = items[i].heldMark
            compare(held["s1"], "Алгассан: v1.1.0")
            verify(held["t2"].startsWith("Хүлээлгэсэн: "))
            verify(held["t2"].endsWith(" хүртэл"))
            compare(held["u3"], "")
            const library = createTemporaryObject(libraryComponent, root)
            let tile = null
            tryVerify(function() { tile = tileOf(library, "Sigma"); return tile !== null }, 5000)
            tryCompare(findChild(tile, "tileHeldMark"), "text", "Алгассан: v1.1.0")
            const undo = findChild(tile, "tileReleaseHold")
            compare(undo.Accessible.name, "Буцаах")
            undo.clicked()
            tryCompare(findChild(screen, "updatesCount"), "text", "1 шинэчлэлт байна", 5000)
            shows(screen, ["Sigma"])
        }

        // By keyboard: Tab walks every row's buttons, each one scrolled into
        // sight, down to rows that were below the edge; Space updates a row.
        function test_tab_walks_the_rows_into_view() {
            reset()
            Fixture.licensesList([])
            const names = []
            for (let i = 0; i < 14; ++i) {
                names.push("Row " + (10 + i))
                Fixture.addRow("k" + i, names[i], "1.0.0", "K" + i, "1.1.0")
            }
            const screen = createTemporaryObject(screenComponent, root)
            tryCompare(findChild(screen, "updatesCount"), "text", "14 шинэчлэлт байна", 5000)
            const list = findChild(screen, "updatesList")
            verify(list.contentHeight > list.height)
            findChild(rows(screen)[0], "skipVersion").forceActiveFocus(Qt.TabFocusReason)
            let last = null
            const done = () => last === names[13] && screen.Window.activeFocusItem.objectName === "updateRowButton"
            for (let step = 0; step < 3 * 14 && !done(); ++step) {
                keyClick(Qt.Key_Tab)
                const focused = screen.Window.activeFocusItem
                let row = focused
                while (row && row.row === undefined)
                    row = row.parent
                verify(row !== null, "Tab left the rows at step " + step)
                const top = focused.mapToItem(list, 0, 0).y
                verify(top >= 0 && top + focused.height <= list.height,
                       "focused control at " + top + " outside the list")
                last = row.row.name
            }
            verify(done())
            verify(list.contentY > 0)
            Fixture.storeRecord("k13", "", "1.1.0")
            Fixture.clearStarted()
            keyClick(Qt.Key_Space)
            tryCompare(Fixture, "started", ["k13|K13|1.1.0|"])
            Fixture.finish("k13")
        }

        // The refresh of the client's card checks the installed apps too.
        function test_refresh_checks_installed_apps() {
            reset()
            Fixture.clientVersion(200, JSON.stringify({ version: "1.0.0" }))
            const screen = createTemporaryObject(screenComponent, root)
            const card = findChild(screen, "selfUpdateCard")
            tryCompare(findChild(card, "selfUpToDate"), "visible", true, 10000)
            const before = Fixture.appChecks
            findChild(card, "selfRecheck").clicked()
            tryCompare(Fixture, "appChecks", before + 1, 5000)
        }
    }
}
