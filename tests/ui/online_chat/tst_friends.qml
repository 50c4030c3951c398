import QtQuick
import QtTest
import Dovrek.OnlineChat
import Dovrek.Providers

// The friends manager against a scripted backend: sections, search, requests,
// errors and opening a conversation.
Item {
    id: root
    width: 380
    height: 640

    Component {
        id: screenComponent
        OnlineChatScreen { anchors.fill: parent; myId: "me" }
    }

    function user(id, name, extra) {
        return Object.assign({ id: id, displayName: name, email: id + "@x.mn" }, extra || {})
    }
    function json(value) { return JSON.stringify(value) }

    TestCase {
        id: test
        name: "OnlineChatScreen"
        when: windowShown

        property var screen: null

        function find(name) {
            const item = findChild(screen, name)
            verify(item !== null, "no item " + name)
            return item
        }
        // The friend rows as "section:id", top to bottom.
        function rows() {
            const model = screen.manager.friendRows
            const out = []
            for (let row = 0; row < model.rowCount(); ++row) {
                const i = model.index(row, 0)
                out.push(model.data(i, ContactModel.KindRole) + ":" + model.data(i, ContactModel.UserIdRole))
            }
            return out
        }
        function open() {
            screen = createTemporaryObject(screenComponent, root)
            verify(screen !== null)
        }
        function init() {
            Backend.setStoreOffline(false)
            Backend.clearRequests()
            Backend.reply("GET /friends/requests", "[]")
            Launches.clear()
        }

        function test_sections() {
            // One without "isOnline" counts as offline.
            Backend.reply("GET /friends", json([
                user("a", "Ану", { isOnline: true, friendStatus: "friend" }),
                user("b", "Бат", { isOnline: false }),
                user("c", "Цэцэг"),
                user("d", "Дорж", { isOnline: true })]))
            open()
            tryCompare(screen.manager, "loading", false)
            tryVerify(() => findChild(screen, "offlineLabel") !== null)
            compare(find("onlineLabel").text, "Онлайн · 2")
            compare(find("offlineLabel").text, "Офлайн · 2")
            compare(rows(), ["online:a", "online:d", "offline:b", "offline:c"])
        }

        // A refresh touches only the rows that changed: the same friends
        // again send no signal at all, one renamed friend one dataChanged.
        function test_refreshGoesRowByRow() {
            Backend.reply("GET /friends", json([user("a", "A", { isOnline: true }), user("b", "B")]))
            open()
            tryCompare(screen.manager, "friendCount", 2)
            const spies = ["modelReset", "layoutChanged", "rowsInserted", "rowsRemoved", "rowsMoved",
                           "dataChanged"].map(signalName => createTemporaryObject(
                               spyComponent, root, { target: screen.manager.friendRows, signalName: signalName }))
            const refreshed = () => {
                const before = Backend.count("GET /friends")
                tryVerify(() => Backend.count("GET /friends") > before, 4000)
                wait(200)
            }
            refreshed()
            compare(spies.map(spy => spy.count), [0, 0, 0, 0, 0, 0])
            Backend.reply("GET /friends", json([user("a", "A", { isOnline: true }), user("b", "Бат")]))
            refreshed()
            compare(spies.map(spy => spy.count), [0, 0, 0, 0, 0, 1])
            compare(rows(), ["online:a", "offline:b"])
            compare(screen.manager.friendRows.data(screen.manager.friendRows.index(1, 0),
                                                   ContactModel.NameRole), "Бат")
        }

        function test_onlyOnlineSection() {
            Backend.reply("GET /friends", json([user("a", "A", { isOnline: true }),
                user("b", "B", { isOnline: true }), user("c", "C", { isOnline: true })]))
            open()
            tryCompare(screen.manager, "loading", false)
            tryVerify(() => findChild(screen, "onlineLabel") !== null)
            compare(find("onlineLabel").visible, true)
            compare(find("onlineLabel").text, "Онлайн · 3")
            compare(findChild(screen, "offlineLabel"), null)
        }

        function test_loadingThenEmpty() {
            Backend.reply("GET /friends", "[]")
            Backend.hold()
            open()
            tryCompare(find("spinner"), "visible", true)
            Backend.release()
            tryCompare(find("emptyView"), "visible", true)
            compare(find("spinner").visible, false)
        }

        // A backend that cannot be reached (no connection, a 5xx answer)
        // means a connection is needed, unless the backend said why itself.
        function test_errors_data() {
            const needsConnection = "Интернэт холболт шаардлагатай"
            return [
                { tag: "backend message", status: 409, body: '{"message":"Хандах эрхгүй"}', text: "Хандах эрхгүй" },
                { tag: "body without message", status: 404, body: '{"error":"x"}', text: "Алдаа гарлаа" },
                { tag: "server error", status: 500, body: '{"error":"x"}', text: needsConnection },
                { tag: "body text", status: 502, body: '"<html>Bad gateway</html>"', text: needsConnection },
                { tag: "no connection", status: 0, body: '', text: needsConnection },
                { tag: "unavailable with message", status: 503, body: '{"message":"Засвар хийж байна"}', text: "Засвар хийж байна" },
            ]
        }
        function test_errors(data) {
            Backend.refuse("GET /friends", data.status, data.body)
            open()
            tryCompare(find("errorView"), "visible", true)
            compare(find("errorText").text, data.text)
            compare(find("errorText").textFormat, Text.PlainText)
            // Retry loads again and shows the friends.
            Backend.reply("GET /friends", json([user("a", "A")]))
            mouseClick(find("retryBtn"))
            tryCompare(find("friendsList"), "visible", true)
            compare(find("errorView").visible, false)
        }

        // A friends answer with one malformed element is not shown in part.
        function test_malformedFriends() {
            Backend.reply("GET /friends", json([user("a", "A"), { id: "b", displayName: 5, email: "e" }]))
            open()
            tryCompare(find("errorView"), "visible", true)
            compare(find("errorText").text, "Алдаа гарлаа")
            compare(screen.manager.friendCount, 0)
            compare(screen.manager.loading, false)
        }

        function test_debouncedSearchWithoutSelf() {
            Backend.reply("GET /friends", "[]")
            Backend.reply("GET /users/search?q=bold", json([user("me", "Би"), user("u1", "Болд")]))
            open()
            const field = find("searchField")
            mouseClick(field)
            compare(screen.manager.searchMode, true)
            compare(find("searchHint").visible, true)
            for (const key of [Qt.Key_B, Qt.Key_O, Qt.Key_L, Qt.Key_D])
                keyClick(key)
            keyClick(Qt.Key_Space) // trimmed away
            compare(field.text, "bold ")
            // Nothing goes out while the user types...
            wait(200)
            compare(Backend.requests.filter(r => r.startsWith("GET /users/search")).length, 0)
            // ...and one search after the pause.
            tryCompare(find("resultsList"), "visible", true)
            compare(Backend.requests.filter(r => r.startsWith("GET /users/search")),
                    ["GET /users/search?q=bold"])
            compare(screen.manager.results.map(u => u.id), ["u1"])
            // Clearing leaves search mode and forgets the results.
            mouseClick(find("clearSearchBtn"))
            compare(screen.manager.searchMode, false)
            compare(screen.manager.results.length, 0)
            compare(field.text, "")
        }

        function test_noResultsQuotesTheText() {
            Backend.reply("GET /friends", "[]")
            Backend.reply("GET /users/search?q=<b>zz</b>", "[]")
            open()
            screen.manager.searchMode = true
            screen.manager.searchText = "<b>zz</b>"
            tryCompare(find("noResults"), "visible", true)
            compare(find("noResults").text, "\"<b>zz</b>\" олдсонгүй")
            compare(find("noResults").textFormat, Text.PlainText)
        }

        // While the backend cannot be reached the screen says so above both
        // views; back online, the lists refresh at once.
        function test_offlineBar() {
            Backend.reply("GET /friends", json([user("a", "A")]))
            open()
            tryCompare(screen.manager, "friendCount", 1)
            const bar = find("offlineBar")
            verify(!bar.visible)
            Backend.setStoreOffline(true)
            verify(bar.visible)
            compare(bar.text, "Интернэт холболт шаардлагатай")
            compare(bar.Accessible.name, bar.text)
            verify(find("listView").y >= bar.height)
            screen.requestsView = true
            verify(find("requestsView").y >= bar.height)
            screen.requestsView = false
            Backend.clearRequests()
            Backend.setStoreOffline(false)
            verify(!bar.visible)
            compare(Backend.count("GET /friends"), 1)
            compare(Backend.count("GET /friends/requests"), 1)
        }

        // A search or an action that cannot reach the backend says so; an
        // empty result is not shown as "nobody found".
        function test_unreachableSearchAndAction() {
            Backend.reply("GET /friends", "[]")
            Backend.refuse("GET /users/search?q=zz", 0, "")
            open()
            const notices = createTemporaryObject(spyComponent, root,
                                                  { target: screen.manager, signalName: "notice" })
            screen.manager.searchMode = true
            screen.manager.searchText = "zz"
            tryCompare(find("searchError"), "visible", true)
            compare(find("searchError").text, "Интернэт холболт шаардлагатай")
            compare(find("noResults").visible, false)
            // A refusal is still silent; no connection says so.
            search("a", [user("x", "Stranger")])
            Backend.refuse("POST /friends/request/x", 409, '{"message":"no"}')
            mouseClick(rowButton(0, "addBtn"))
            tryVerify(() => Backend.count("POST /friends/request/x") === 1)
            wait(50)
            compare(notices.count, 0)
            Backend.refuse("POST /friends/request/x", 0, "")
            mouseClick(rowButton(0, "addBtn"))
            tryCompare(notices, "count", 1)
            compare(notices.signalArguments[0][0], "Интернэт холболт шаардлагатай")
            compare(find("searchError").visible, false)
        }

        function search(text, results) {
            Backend.reply("GET /users/search?q=" + text, json(results))
            screen.manager.searchMode = true
            screen.manager.searchText = text
            tryVerify(() => Backend.count("GET /users/search?q=" + text) > 0)
            tryCompare(find("resultsList"), "visible", true)
            tryVerify(() => screen.manager.results.length === results.length)
            // The rows now, not after a frame that may have been drawn already
            // (waiting for one then takes the whole timeout).
            find("resultsList").forceLayout()
        }
        function rowButton(index, name) {
            const list = find("resultsList")
            list.currentIndex = index
            return findChild(list.currentItem, name)
        }

        function test_searchActions() {
            Backend.reply("GET /friends", "[]")
            open()
            search("a", [
                user("f", "Friend", { friendStatus: "friend" }),
                user("s", "Sent", { friendStatus: "pending_sent", pendingRequestId: "r-s" }),
                user("n", "SentNoId", { friendStatus: "pending_sent" }),
                user("r", "Received", { friendStatus: "pending_received", pendingRequestId: "r-r" }),
                user("x", "Stranger")])
            // Each relation shows its own action.
            verify(rowButton(0, "chatBtn").visible)
            verify(!rowButton(0, "addBtn").visible)
            verify(rowButton(1, "cancelBtn").visible)
            verify(rowButton(3, "acceptBtn").visible && rowButton(3, "cancelBtn").visible)
            verify(rowButton(4, "addBtn").visible)

            Backend.clearRequests()
            mouseClick(rowButton(4, "addBtn"))
            tryVerify(() => Backend.requests.indexOf("POST /friends/request/x") >= 0)
            tryVerify(() => Backend.requests.indexOf("GET /users/search?q=a") >= 0)

            Backend.clearRequests()
            mouseClick(rowButton(1, "cancelBtn"))
            tryVerify(() => Backend.requests.indexOf("DELETE /friends/r-s") >= 0)

            // A sent request without its id shows × but sends nothing.
            Backend.clearRequests()
            verify(rowButton(2, "cancelBtn").visible)
            mouseClick(rowButton(2, "cancelBtn"))
            wait(100)
            compare(Backend.requests.filter(r => !r.startsWith("GET /friends")), [])

            Backend.clearRequests()
            mouseClick(rowButton(3, "acceptBtn"))
            tryVerify(() => Backend.requests.indexOf("POST /friends/accept/r-r") >= 0)
            tryVerify(() => Backend.requests.indexOf("GET /friends") >= 0)
            tryVerify(() => Backend.requests.indexOf("GET /users/search?q=a") >= 0)
        }

        function test_requestsView() {
            const requests = [
                { id: "r1", from: { id: "u1", displayName: "Өлзий", avatarUrl: null }, createdAt: "2024-05-01T06:03:22.512Z" },
                { id: "r2", from: { id: "u2", displayName: "Сүх", avatarUrl: null }, createdAt: "2024-05-01T07:00:00Z" }]
            Backend.reply("GET /friends", "[]")
            Backend.reply("GET /friends/requests", json(requests))
            open()
            tryCompare(find("requestsStrip"), "visible", true)
            compare(find("requestsStripText").text, "Найзын хүсэлт — 2")
            mouseClick(find("requestsStrip"))
            compare(find("requestsView").visible, true)
            compare(find("listView").visible, false)

            // Declining removes the row once the backend agreed, without a reload.
            const list = find("requestsList")
            tryCompare(list, "count", 2)
            Backend.clearRequests()
            Backend.reply("GET /friends/requests", json([requests[0]]))
            list.currentIndex = 1
            mouseClick(findChild(list.currentItem, "declineBtn"))
            tryCompare(list, "count", 1)
            compare(Backend.requests.filter(r => !r.startsWith("GET")), ["POST /friends/decline/r2"])

            // A refused decline leaves the row.
            Backend.refuse("POST /friends/decline/r1", 404, '{"message":"gone"}')
            list.currentIndex = 0
            mouseClick(findChild(list.currentItem, "declineBtn"))
            tryVerify(() => Backend.count("POST /friends/decline/r1") === 1)
            wait(50)
            compare(list.count, 1)

            // Accepting reloads friends and requests.
            Backend.clearRequests()
            Backend.reply("GET /friends", json([user("u1", "Өлзий")]))
            Backend.reply("GET /friends/requests", "[]")
            mouseClick(findChild(list.currentItem, "acceptBtn"))
            tryVerify(() => Backend.requests.indexOf("POST /friends/accept/r1") >= 0)
            tryCompare(list, "count", 0)
            compare(find("noRequests").visible, true)
            tryCompare(screen.manager, "friendCount", 1)
            mouseClick(find("requestsBackBtn"))
            compare(find("listView").visible, true)
            compare(find("requestsStrip").visible, false)
        }

        // The refresh swaps the lists in without the spinner.
        function test_silentRefresh() {
            Backend.reply("GET /friends", json([user("a", "A")]))
            open()
            tryCompare(screen.manager, "friendCount", 1)
            Backend.reply("GET /friends", json([user("a", "A"), user("b", "B", { isOnline: true })]))
            Backend.hold()
            tryVerify(() => Backend.count("GET /friends") >= 2, 4000)
            compare(find("spinner").visible, false)
            compare(find("friendsList").visible, true)
            Backend.release()
            tryCompare(screen.manager, "friendCount", 2)
        }

        // A refresh that brings the same friends rebuilds no row, and typing
        // a search leaves the friends list alone.
        function test_sameAnswerKeepsTheRows() {
            Backend.reply("GET /friends", json([user("a", "A"), user("b", "B", { isOnline: true })]))
            open()
            tryCompare(screen.manager, "friendCount", 2)
            const spy = createTemporaryObject(spyComponent, root,
                                              { target: screen.manager, signalName: "friendsChanged" })
            const before = Backend.count("GET /friends")
            tryVerify(() => Backend.count("GET /friends") > before, 4000)
            screen.manager.searchText = "B"
            wait(200)
            compare(spy.count, 0)
        }

        function test_backButton() {
            Backend.reply("GET /friends", "[]")
            open()
            const spy = createTemporaryObject(spyComponent, root, { target: screen, signalName: "back" })
            mouseClick(find("backBtn"))
            compare(spy.count, 1)
        }

        // The name reaches the new process whole, spaces and all, with the
        // user the window belongs to.
        function test_openChatPassesTheNameWhole() {
            Backend.reply("GET /friends", json([user("id-7", "  Ann  Lee \"x\" ", { isOnline: true })]))
            open()
            tryCompare(screen.manager, "friendCount", 1)
            waitForRendering(screen)
            const label = find("onlineLabel")
            // The first row under the label.
            mouseClick(label.parent, 40, label.y + label.height + 20)
            tryVerify(() => Launches.lastArguments().length > 0, 5000)
            compare(Launches.lastArguments()[0], "--chat")
            compare(Launches.lastTarget(), { id: "id-7", name: "  Ann  Lee \"x\" ", user: "me" })
        }
    }

    Component {
        id: spyComponent
        SignalSpy {}
    }
}
