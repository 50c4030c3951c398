import QtQuick
import QtTest
import Dovrek.Home

// The home page's states: loading, data, filters, empty and error.
Item {
    id: root
    width: 1100
    height: 900

    Component {
        id: homeComponent
        HomeScreen { anchors.fill: parent }
    }

    TestCase {
        id: test
        name: "HomeScreen"
        when: windowShown

        property var home: null
        readonly property string allQuery: "/apps?sort=createdAt&page=1&limit=40"

        function find(name) {
            const item = findChild(home, name)
            verify(item !== null, "no item " + name)
            return item
        }
        function visibleText(name) {
            const item = find(name)
            return item.visible ? item.text : ""
        }
        function badRecordPage() {
            return '{"items":[{"id":"1","slug":"a","name":"A"},'
                   + '{"id":"2","slug":"b","name":"B","installCount":3.5}]}'
        }

        function initTestCase() {
            Backend.reply("/apps/featured", Backend.appsJson(7, "f"))
            Backend.reply("/apps?sort=installCount&page=1&limit=12", '{"items":' + Backend.appsJson(6, "t") + '}')
            Backend.reply("/apps?sort=createdAt&page=1&limit=12", '{"items":[]}')
            Backend.reply(allQuery, '{"items":' + Backend.appsJson(12) + '}')
            Backend.hold()
            home = homeComponent.createObject(root)
            verify(home !== null)
        }

        function cleanupTestCase() {
            home.destroy()
        }

        function test_1_loading() {
            // The first frame is up while every request is still out.
            tryCompare(find("gridLoading"), "visible", true)
            compare(find("gridCount").visible, false)
            compare(find("gridTitle").text, "Бүх апп")
            verify(Backend.requests.indexOf(allQuery) >= 0)
            verify(Backend.requests.indexOf("/apps/featured") >= 0)
        }

        function test_2_loaded() {
            Backend.release()
            tryCompare(find("gridCount"), "text", "12 апп")
            compare(find("gridLoading").visible, false)
            const grid = find("grid")
            compare(grid.count, 12)
            // Maximum cell width 210, width-to-height ratio 0.68.
            verify(grid.cellWidth <= 210)
            fuzzyCompare(grid.cellWidth / grid.cellHeight, 0.68, 0.001)
            const carousel = find("carousel")
            tryCompare(carousel, "visible", true)
            compare(carousel.shown.length, 5)
            compare(find("trending").visible, true)
            // An empty "new" list hides its row.
            compare(find("newApps").visible, false)
        }

        function test_3_categoryFilter() {
            const query = "/apps?category=education&sort=createdAt&page=1&limit=40"
            Backend.reply(query, '{"items":[]}')
            Catalog.selectedCategory = "education"
            compare(find("gridTitle").text, "Education")
            tryCompare(find("emptyState"), "visible", true)
            compare(findChild(home, "emptyTitle").text, "Энэ ангилалд апп байхгүй байна")
            compare(find("gridCount").text, "0 апп")
            // Filtering hides the carousel, the rows and the divider.
            tryVerify(function() { return findChild(home, "carousel") === null })
            compare(findChild(home, "trending"), null)
            verify(Backend.requests.indexOf(query) >= 0)
        }

        function test_4_searchEmpty() {
            Catalog.selectedCategory = null
            Backend.reply("/apps?search=abc&sort=createdAt&page=1&limit=40", '{"items":[]}')
            Catalog.searchQuery = "abc"
            compare(find("gridTitle").text, '"abc"')
            tryCompare(find("emptyState"), "visible", true)
            compare(findChild(home, "emptyTitle").text, '"abc" хайлтад апп олдсонгүй')
        }

        function test_5_error() {
            Backend.fail("/apps?search=boom&sort=createdAt&page=1&limit=40", "HTTP 500: server down")
            Catalog.searchQuery = "boom"
            tryCompare(find("gridError"), "visible", true)
            compare(find("gridError").text, "Ачааллахад алдаа гарлаа: HTTP 500: server down")
            compare(find("gridCount").visible, false)
            compare(find("emptyState").visible, false)
            // One malformed record fails the whole page.
            Backend.reply("/apps?search=bad&sort=createdAt&page=1&limit=40", badRecordPage())
            Catalog.searchQuery = "bad"
            tryCompare(find("gridError"), "text",
                       'Ачааллахад алдаа гарлаа: App record: "installCount" must be an integer or null')
        }

        function test_6_clearingFiltersBringsTheTopBack() {
            Catalog.searchQuery = ""
            tryCompare(find("gridCount"), "text", "12 апп")
            tryVerify(function() { return findChild(home, "carousel") !== null })
            compare(find("gridTitle").text, "Бүх апп")
        }

        function test_7_pills() {
            const chips = find("chips")
            compare(chips.count, 8)
            const all = chips.itemAtIndex(0)
            const dev = chips.itemAtIndex(3)
            compare(dev.label, "Dev")
            verify(all.selected)
            Backend.reply("/apps?category=developer&sort=createdAt&page=1&limit=40",
                          '{"items":' + Backend.appsJson(2, "d") + '}')
            mouseClick(dev)
            compare(Catalog.selectedCategory, "developer")
            verify(dev.selected && !all.selected)
            tryCompare(find("gridCount"), "text", "2 апп")
            // Tapping the selected pill keeps the filter and sends nothing new.
            Backend.clearRequests()
            mouseClick(dev)
            compare(Catalog.selectedCategory, "developer")
            compare(Backend.requests.length, 0)
            // Keyboard: Space on the focused pill.
            all.forceActiveFocus()
            keyClick(Qt.Key_Space)
            compare(Catalog.selectedCategory, null)
        }

        // The card's place in the grid's viewport: fully shown when it lies
        // between 0 and the grid's height.
        function shownRange(grid, item) {
            const top = item.mapToItem(grid, 0, 0).y
            return { top: top, bottom: top + item.height }
        }
        function verifyFullyShown(grid, item) {
            const r = shownRange(grid, item)
            verify(r.top >= 0 && r.bottom <= grid.height,
                   "card at " + r.top + ".." + r.bottom + " in a view of " + grid.height)
        }

        function test_7b_tabScrollsTheFocusedCardIntoView() {
            tryCompare(find("gridCount"), "text", "12 апп")
            // Narrow: two cards a row, six rows.
            home.anchors.fill = undefined
            home.width = 300
            home.height = root.height
            const grid = find("grid")
            const columns = grid.columns
            compare(columns, 2)
            grid.forceLayout()
            // The first row just inside the bottom edge, the second below it.
            tryVerify(function() { return grid.itemAtIndex(0) !== null })
            const firstRow = grid.itemAtIndex(0).mapToItem(grid.contentItem, 0, 0).y
            grid.contentY = firstRow + grid.cellHeight + 4 - grid.height
            grid.forceLayout()
            tryVerify(function() { return grid.itemAtIndex(columns) !== null })
            const last = grid.itemAtIndex(columns - 1).children[0]
            const next = grid.itemAtIndex(columns).children[0]
            verify(shownRange(grid, next).bottom > grid.height, "the second row starts hidden")

            last.forceActiveFocus()
            verifyFullyShown(grid, last)
            // Down: Tab onto the half-hidden second row scrolls it into view.
            keyClick(Qt.Key_Tab)
            verify(next.activeFocus, "Tab moves to the next row")
            verifyFullyShown(grid, next)
            // Up: the card above, now partly off the top, comes back into view.
            grid.contentY = firstRow + grid.cellHeight / 2
            grid.forceLayout()
            verify(shownRange(grid, last).top < 0, "the first row is cut at the top")
            keyClick(Qt.Key_Tab, Qt.ShiftModifier)
            verify(last.activeFocus, "Shift+Tab moves back")
            verifyFullyShown(grid, last)
            // A card already in view does not move the page.
            const y = grid.contentY
            grid.itemAtIndex(0).children[0].forceActiveFocus()
            compare(grid.contentY, y)
            home.anchors.fill = root
        }

        function test_8_staleAnswerIsDropped() {
            // A slow answer for an older filter must not replace a newer one.
            Backend.hold()
            Backend.reply("/apps?search=x&sort=createdAt&page=1&limit=40", '{"items":' + Backend.appsJson(3) + '}')
            Backend.reply("/apps?search=xy&sort=createdAt&page=1&limit=40", '{"items":' + Backend.appsJson(1) + '}')
            Catalog.searchQuery = "x"
            Catalog.searchQuery = "xy"
            Backend.release()
            tryCompare(find("gridCount"), "text", "1 апп")
            wait(50)
            compare(find("gridCount").text, "1 апп")
            Catalog.searchQuery = ""
        }

        function test_9_wholeCatalogueByPages() {
            // The list loads the next page (same query) when scrolled near
            // its end, until it holds the total; the count shows the total.
            const page = function(n) {
                return "/apps?category=business&sort=createdAt&page=" + n + "&limit=40"
            }
            Backend.reply(page(1), '{"items":' + Backend.appsJson(40, "p") + ',"total":90}')
            Backend.fail(page(2), "HTTP 503: busy")
            Backend.reply(page(3), '{"items":' + Backend.appsJson(10, "r") + ',"total":90}')
            Catalog.selectedCategory = "business"
            tryCompare(find("gridCount"), "text", "90 апп")
            const grid = find("grid")
            compare(grid.count, 40)
            // A failed page keeps what is shown and offers a retry at the end.
            grid.positionViewAtEnd()
            tryCompare(find("gridMoreError"), "visible", true)
            compare(grid.count, 40)
            compare(find("gridMoreErrorText").text, "Ачааллахад алдаа гарлаа: HTTP 503: busy")
            Backend.reply(page(2), '{"items":' + Backend.appsJson(40, "q") + ',"total":90}')
            find("gridRetry").clicked()
            tryCompare(grid, "count", 80)
            compare(find("gridMoreError").visible, false)
            grid.positionViewAtEnd()
            tryCompare(grid, "count", 90)
            grid.positionViewAtEnd()
            wait(100)
            // The whole list is shown: nothing more is asked.
            compare(Backend.requests.filter(function(r) { return r === page(2) }).length, 2)
            compare(Backend.requests.filter(function(r) { return r.indexOf("page=4") >= 0 }).length, 0)
            compare(find("gridCount").text, "90 апп")
            Catalog.selectedCategory = null
            tryCompare(find("gridCount"), "text", "12 апп")
        }

        function test_9_searchWaitsForAPauseInTyping() {
            // Typing "camel" a key at a time asks once, for the whole word.
            tryCompare(find("gridCount"), "text", "12 апп")
            Backend.reply("/apps?search=camel&sort=createdAt&page=1&limit=40", '{"items":' + Backend.appsJson(2) + '}')
            Backend.clearRequests()
            for (const typed of ["c", "ca", "cam", "came", "camel"]) {
                Catalog.searchQuery = typed
                wait(40)
            }
            tryCompare(find("gridCount"), "text", "2 апп")
            wait(300)
            compare(Backend.requests.filter(function(r) { return r.indexOf("/apps?") === 0 }),
                    ["/apps?search=camel&sort=createdAt&page=1&limit=40"])
            Catalog.searchQuery = ""
            tryCompare(find("gridCount"), "text", "12 апп")
        }
    }
}
