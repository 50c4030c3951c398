import QtQuick
import QtTest
import Dovrek.Providers
import Dovrek.Library
import Dovrek.Home

// The library: installed rows merged with the licences, masked keys, and
// the list following the database and running installs live.
Item {
    id: root
    width: 900
    height: 900

    Component {
        id: screenComponent
        LibraryScreen { anchors.fill: parent }
    }

    TestCase {
        name: "LibraryScreen"
        when: windowShown

        function tiles(screen) {
            const list = findChild(screen, "libraryList")
            const out = []
            for (let i = 0; i < list.count; ++i) {
                list.positionViewAtIndex(i, ListView.Contain)
                list.forceLayout()
                const tile = list.itemAtIndex(i)
                out.push({
                    name: findChild(tile, "tileName").text,
                    badge: findChild(tile, "tileBadge").text,
                    version: findChild(tile, "tileVersion").visible ? findChild(tile, "tileVersion").text : "",
                    key: findChild(tile, "tileLicense").text,
                    action: findChild(tile, "tileAction").visible ? findChild(tile, "tileAction").text : "",
                    progress: findChild(tile, "tileProgress").visible,
                    tile: tile
                })
            }
            return out
        }
        function rowsAre(n) {
            return function() {
                Installs.revision
                return Installs.libraryItems().filter(function(i) { return i.isInstalled }).length === n
            }
        }
        function reset() {
            Fixture.clearRows()
            tryVerify(rowsAre(0), 5000)
        }

        function test_maskLicense_data() {
            return [
                { tag: "free", key: "FREE", shown: "Free" },
                // Only the first group shows, whatever the shape.
                { tag: "two groups", key: "AB12-CD34", shown: "AB12-****" },
                { tag: "three groups", key: "AB-CD-EF", shown: "AB-****-****" },
                { tag: "four groups", key: "AB12-CD34-EF56-GH78", shown: "AB12-****-****-****" },
                { tag: "six groups", key: "A-B-C-D-E-F", shown: "A-****-****-****-****-****" },
                { tag: "empty groups", key: "AB--CD", shown: "AB-****-****" },
                { tag: "leading dash", key: "-SECRET", shown: "-****" },
                // No groups at all: the first four characters.
                { tag: "one group", key: "SECRETKEY123", shown: "SECR****" },
                { tag: "short single group", key: "ABC", shown: "****" },
                { tag: "empty", key: "", shown: "" },
                { tag: "lower-case free", key: "free", shown: "****" },
            ]
        }
        function test_maskLicense(data) {
            compare(Installs.maskLicense(data.key), data.shown)
        }

        function test_empty_then_one_licence() {
            reset()
            Fixture.licensesList([])
            const screen = createTemporaryObject(screenComponent, root)
            tryCompare(findChild(screen, "libraryEmpty"), "visible", true)
            Fixture.licensesList([{ appId: "lic-only", licenseKey: "FREE", isActive: true }])
            tryCompare(findChild(screen, "libraryEmpty"), "visible", false)
            const shown = tiles(screen)
            compare(shown.length, 1)
            compare([shown[0].name, shown[0].badge, shown[0].version, shown[0].key, shown[0].action],
                    ["lic-only", "Суулгаагүй", "", "Free", "Суулгах"])
            // A licence knows only the app's id: the detail page opens by id.
            findChild(shown[0].tile, "tileAction").clicked()
            compare(Navigation.location, "/store/lic-only")
        }

        // A licence carries only the app's id: the catalogue names the app
        // (what it holds first, else the store asked by id); an app neither
        // knows keeps its id as its name.
        function test_licensed_apps_named_by_the_catalogue() {
            reset()
            Store.reply("/apps/app-007", JSON.stringify({ id: "app-007", slug: "notes", name: "Тэмдэглэл",
                                                          iconUrl: "https://127.0.0.1:1/notes.png", priceUsd: 2 }))
            Fixture.licensesList([
                { appId: "app-007", licenseKey: "NOTE-1111-2222", isActive: true },
                { appId: "app-404", licenseKey: "GONE-1111-2222", isActive: true },
            ])
            const screen = createTemporaryObject(screenComponent, root)
            tryVerify(function() { return findChild(screen, "libraryList").count === 2 })
            tryVerify(function() { return tiles(screen)[0].name === "Тэмдэглэл" })
            compare(findChild(tiles(screen)[0].tile, "tileIcon").address, "https://127.0.0.1:1/notes.png")
            compare(tiles(screen)[1].name, "app-404")
            verify(Store.requests.indexOf("/apps/app-404") >= 0)
            // Installing still goes by the id.
            findChild(tiles(screen)[0].tile, "tileAction").clicked()
            compare(Navigation.location, "/store/app-007")

            // An app of a list the catalogue holds is named without asking.
            Store.reply("/apps/featured", JSON.stringify([{ id: "app-010", slug: "paint", name: "Зураг", priceUsd: 0 }]))
            tryVerify(function() { return Catalog.featuredApps.hasData })
            Store.clearRequests()
            Fixture.licensesList([{ appId: "app-010", licenseKey: "PNT-1111", isActive: true }])
            tryVerify(function() { return findChild(screen, "libraryList").count === 1 && tiles(screen)[0].name === "Зураг" })
            compare(Store.requests, [])
        }

        function test_merge_order_and_live_follow() {
            reset()
            Fixture.addRow("r1", "Writer", "1.0.0", "ROWK-AAAA-BBBB-CCCC")
            Fixture.addRow("r2", "Painter", "2.0.0", "FREE", "2.1.0")
            tryVerify(rowsAre(2), 5000)
            // The row's update mark is a write of its own, after the row.
            tryVerify(function() { Installs.revision; return Installs.libraryItems().some(function(i) { return i.appId === "r2" && i.hasUpdate }) }, 5000)
            // r1 also has a licence: listed once, with the row's key; x9 twice.
            Fixture.licensesList([
                { appId: "x9", licenseKey: "X9AA-BBBB-CCCC-DDDD-EEEE", isActive: true },
                { appId: "r1", licenseKey: "LICK-1111-2222-3333", isActive: true },
                { appId: "x9", licenseKey: "SHORT-KEY", isActive: false },
            ])
            const screen = createTemporaryObject(screenComponent, root)
            tryVerify(function() { return findChild(screen, "libraryList").count === 4 })
            const shown = tiles(screen).map(function(t) { return [t.name, t.badge, t.version, t.key, t.action].join(" / ") })
            compare(shown, [
                "Writer / Суулгасан / v1.0.0 / ROWK-****-****-**** / Нээх",
                "Painter / Шинэчлэлт байна / v2.0.0 / Free / Шинэчлэх",
                "x9 / Суулгаагүй /  / X9AA-****-****-****-**** / Суулгах",
                "x9 / Суулгаагүй /  / SHORT-**** / Суулгах",
            ])

            // Updating Painter: checked against the store's current record;
            // the tile shows the bar and no badge or button.
            const sum = "a1".repeat(32)
            Fixture.storeRecord("r2", sum, "")
            Fixture.clearStarted()
            findChild(tiles(screen)[1].tile, "tileAction").clicked()
            tryCompare(Fixture, "started", ["r2|FREE|2.1.0|" + sum])
            tryVerify(function() { return tiles(screen)[1].progress })
            compare(tiles(screen)[1].action, "")
            compare(findChild(tiles(screen)[1].tile, "tileBadge").parent.visible, false)
            Fixture.finish("r2")
            tryVerify(function() { return !tiles(screen)[1].progress && tiles(screen)[1].badge === "Суулгасан" }, 5000)
            compare(tiles(screen)[1].version, "v2.1.0")

            // The licences failing leaves the installed entries only.
            Fixture.licensesFail()
            tryVerify(function() { return findChild(screen, "libraryList").count === 2 })
            // A new row anywhere shows at once.
            Fixture.addRow("r3", "Reader", "0.1", "K")
            tryVerify(function() { return findChild(screen, "libraryList").count === 3 }, 5000)
        }
    }
}
