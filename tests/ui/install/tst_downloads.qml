import QtQuick
import QtTest
import Dovrek.Downloads
import Dovrek.Library
import Dovrek.Shell

// The "Таталтууд" view and the title bar's indicator: every install under
// way or waiting, in the order started; starting one again joins it; "Болих"
// and "Бүгдийг болих" call them off.
Item {
    id: root
    width: 1000
    height: 800

    Component {
        id: screenComponent
        DownloadsScreen { width: 900; height: 700 }
    }
    Component {
        id: barComponent
        TitleBar { width: 900; expanded: true }
    }

    TestCase {
        name: "Downloads"
        when: windowShown

        // The rows once the list has laid them out.
        function rows(screen) {
            const list = findChild(screen, "downloadsList")
            const out = []
            tryVerify(function() {
                out.length = 0
                for (let i = 0; i < list.count; ++i)
                    out.push(list.itemAtIndex(i))
                return out.every(function(r) { return r !== null })
            })
            return out
        }
        // The names the list shows, once it has laid out its rows again.
        function shows(screen, names) {
            const list = findChild(screen, "downloadsList")
            tryVerify(function() {
                if (list.count !== names.length)
                    return false
                for (let i = 0; i < names.length; ++i) {
                    const row = list.itemAtIndex(i)
                    if (!row || row.appName !== names[i])
                        return false
                }
                return true
            }, 5000)
        }
        function requestOf(appId) {
            const items = Installs.libraryItems()
            for (let i = 0; i < items.length; ++i)
                if (items[i].appId === appId)
                    return items[i].updateRequest
            return null
        }

        function test_list_join_and_cancel() {
            Fixture.clearRows()
            Fixture.licensesList([])
            Fixture.addRow("d1", "Delta", "1.0.0", "KD", "1.1.0")
            Fixture.addRow("e2", "Epsilon", "1.0.0", "KE", "1.1.0")
            Fixture.addRow("f3", "Zeta", "1.0.0", "KF", "1.1.0")
            tryVerify(function() { Installs.revision; return requestOf("f3") !== null }, 5000)
            const screen = createTemporaryObject(screenComponent, root)
            const bar = createTemporaryObject(barComponent, root)
            const indicator = findChild(bar, "downloadsIndicator")
            verify(!indicator.visible)
            verify(findChild(screen, "downloadsNone").visible)

            Fixture.clearStarted()
            Downloads.startUpdate(requestOf("e2"))
            Downloads.startUpdate(requestOf("d1"))
            // Started again while it runs: the same install, nothing new.
            Downloads.startUpdate(requestOf("e2"))
            tryCompare(Fixture, "started", ["e2|KE|1.1.0|", "d1|KD|1.1.0|"])
            shows(screen, ["Epsilon", "Delta"])
            compare(findChild(rows(screen)[0], "downloadName").text, "Epsilon")
            verify(indicator.visible)
            compare(indicator.Accessible.name, "Таталтууд")
            compare(findChild(bar, "downloadsCount").text, "2")

            // Phase, progress, speed and time left of each.
            Fixture.report("e2", 0.4, InstallPhase.Downloading, 3 << 20, 1.5 * 1024 * 1024, 12)
            const first = rows(screen)[0]
            tryCompare(findChild(first, "progressStatus"), "text", "Downloading... 3.0 MB")
            compare(findChild(first, "progressRate").text, "1.5 MB/s · 0:12 үлдсэн")
            compare(findChild(first, "progressFill").width, findChild(first, "progressBar").width * 0.4)

            // "Түр зогсоох" while it downloads.
            const pause = findChild(first, "pauseDownload")
            verify(pause.visible)
            compare(pause.Accessible.name, "Түр зогсоох")

            // "Болих" by keyboard calls one off.
            const cancel = findChild(first, "cancelDownload")
            compare(cancel.Accessible.name, "Болих")
            cancel.forceActiveFocus()
            keyClick(Qt.Key_Return)
            shows(screen, ["Delta"])

            // "Бүгдийг шинэчлэх" starts the others beside the running one.
            // "Бүгдийг болих" calls them all off.
            Installs.updateAll()
            shows(screen, ["Delta", "Epsilon", "Zeta"])
            tryCompare(Fixture, "started", ["e2|KE|1.1.0|", "d1|KD|1.1.0|", "e2|KE|1.1.0|", "f3|KF|1.1.0|"])
            const all = findChild(screen, "cancelAllDownloads")
            compare(all.Accessible.name, "Бүгдийг болих")
            all.clicked()
            tryCompare(findChild(screen, "downloadsList"), "count", 0, 5000)
            tryCompare(findChild(screen, "downloadsNone"), "visible", true)
            tryCompare(indicator, "visible", false)
            compare(Fixture.started, ["e2|KE|1.1.0|", "d1|KD|1.1.0|", "e2|KE|1.1.0|", "f3|KF|1.1.0|"])
        }

        // "Татах хурдны хязгаар" by keyboard: the arrows step through the
        // choices, Space opens the list and Enter takes the highlighted one; each
        // choice applies to the downloads at once and is kept for the next
        // start.
        function test_speed_limit() {
            const screen = createTemporaryObject(screenComponent, root)
            const box = findChild(screen, "speedLimit")
            compare(box.Accessible.name, "Татах хурдны хязгаар")
            compare(box.displayText, "Хязгааргүй")
            compare(Fixture.appliedLimit(), 0)
            box.forceActiveFocus()
            keyClick(Qt.Key_Down)
            compare(box.displayText, "256 KB/s")
            keyClick(Qt.Key_Down)
            keyClick(Qt.Key_Down)
            compare(box.displayText, "1 MB/s")
            compare(DownloadLimit.bytesPerSecond, 1048576)
            compare(Fixture.appliedLimit(), 1048576)
            tryVerify(function() { return Fixture.keptLimit() === 1048576 }, 5000)

            keyClick(Qt.Key_Space)
            tryCompare(box.popup, "opened", true)
            keyClick(Qt.Key_Up)
            keyClick(Qt.Key_Return)
            tryCompare(box.popup, "visible", false)
            compare(box.displayText, "512 KB/s")
            compare(Fixture.appliedLimit(), 524288)
            tryVerify(function() { return Fixture.keptLimit() === 524288 }, 5000)

            keyClick(Qt.Key_Up)
            keyClick(Qt.Key_Up)
            compare(box.displayText, "Хязгааргүй")
            compare(Fixture.appliedLimit(), 0)
            tryVerify(function() { return Fixture.keptLimit() === 0 }, 5000)
        }
    }
}
