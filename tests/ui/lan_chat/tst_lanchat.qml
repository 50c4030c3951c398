import QtQuick
import QtTest
import Dovrek.Providers
import Dovrek.LanChat

// The LAN chat screen with real sockets on loopback: Peer (LanTestPeer) plays
// the other machine.
Item {
    id: root
    width: 400
    height: 700

    Component {
        id: screenComponent
        LanChatScreen {
            width: 400
            height: 700
            userName: "Бат"
        }
    }

    SignalSpy { id: failures; signalName: "failed" }
    SignalSpy { id: peersShown; target: WindowMode; signalName: "lanPeersChanged" }

    TestCase {
        name: "LanChatScreen"
        when: windowShown

        function init() {
            WindowMode.activeLanPeer = undefined
        }

        function makeScreen() {
            const screen = createTemporaryObject(screenComponent, root)
            verify(screen !== null)
            failures.target = screen.chat
            failures.clear()
            return screen
        }

        function select(name, address, port) {
            WindowMode.activeLanPeer = Peer.value(name, address, port)
        }

        function list(screen) { return findChild(screen, "messageList") }

        // The delegate of row i, once the list has laid it out.
        function row(l, i) {
            tryVerify(() => l.itemAtIndex(i) !== null, 2000)
            return l.itemAtIndex(i)
        }

        function test_scanOnePeerPerAddressAndDroppedRequests() {
            const screen = makeScreen()
            WindowMode.lanScanRequest += 1
            tryCompare(WindowMode, "lanDiscovering", true)
            compare(WindowMode.lanPeers.length, 0)
            // A request during the scan is dropped: only one scan runs.
            WindowMode.lanScanRequest += 1
            wait(100)
            Peer.announce("DOVREK_PEER:Дорж:5000", "127.0.0.2")
            Peer.announce("DOVREK_PEER:Сараа:5000", "127.0.0.3")
            wait(100)
            // Heard again with another port: replaces the earlier one in its place.
            Peer.announce("DOVREK_PEER:Дорж2:6000", "127.0.0.2")
            tryCompare(WindowMode, "lanDiscovering", false, 5000)
            const peers = WindowMode.lanPeers
            compare(peers.length, 2)
            compare(peers[0].name, "Дорж2")
            compare(peers[0].port, 6000)
            compare(peers[1].name, "Сараа")
            // The dropped request started nothing after the scan ended.
            wait(200)
            verify(!WindowMode.lanDiscovering)
            // The next request scans again.
            WindowMode.lanScanRequest += 1
            tryCompare(WindowMode, "lanDiscovering", true)
            compare(WindowMode.lanPeers.length, 0)
            tryCompare(WindowMode, "lanDiscovering", false, 5000)
        }

        function test_scanShowsPeersInBatches() {
            // Two hundred hosts answering at once: the list is shown a few
            // times during the scan, not once per announcement.
            const screen = makeScreen()
            WindowMode.lanScanRequest += 1
            tryCompare(WindowMode, "lanDiscovering", true)
            wait(100)
            peersShown.clear()
            for (let i = 1; i <= 200; ++i)
                Peer.announce("DOVREK_PEER:Peer" + i + ":5000", "127.0.1." + i)
            tryCompare(WindowMode.lanPeers, "length", 200, 3000)
            tryCompare(WindowMode, "lanDiscovering", false, 5000)
            compare(WindowMode.lanPeers.length, 200)
            verify(peersShown.count < 30, "shown " + peersShown.count + " times")
        }

        function test_hostileNamesShowAsPlainText_data() {
            return [
                { tag: "empty", name: "", letter: "" },
                { tag: "markup", name: "<b>x</b><img src=\"a.png\">", letter: "<" },
                { tag: "bidi", name: "\u202Egnp.exe", letter: "\u202E" },
                { tag: "10 KB", name: "Ж".repeat(5000), letter: "Ж" },
            ]
        }

        function test_hostileNamesShowAsPlainText(data) {
            const screen = makeScreen()
            WindowMode.lanScanRequest += 1
            tryCompare(WindowMode, "lanDiscovering", true)
            wait(100)
            Peer.announce("DOVREK_PEER:" + data.name + ":54321", "127.0.0.4")
            tryVerify(() => WindowMode.lanPeers.length === 1, 3000)
            const peer = WindowMode.lanPeers[0]
            compare(peer.name, data.name)
            WindowMode.activeLanPeer = peer
            const title = findChild(screen, "peerName")
            tryCompare(title, "text", data.name)
            compare(title.textFormat, Text.PlainText)
            compare(findChild(screen, "avatarLetter").text, data.letter)
            compare(findChild(screen, "peerAddress").text, "127.0.0.4")
            tryCompare(WindowMode, "lanDiscovering", false, 5000)
        }

        function test_messagesWaitForTheirConversation() {
            const screen = makeScreen()
            select("Сараа", "127.0.0.1", 1)
            const markup = "<b>bold</b> <a href=\"https://example.com\">x</a>"
            Peer.sendText("нэг", "Дорж")
            Peer.sendText("хоёр", "Дорж")
            Peer.sendText(markup, "Дорж")
            const key = screen.chat.conversationKey("127.0.0.1", "Дорж")
            tryVerify(() => screen.chat.unreadCounts[key] === 3, 3000)
            compare(list(screen).count, 0) // another conversation is on show

            select("Дорж", "127.0.0.1", 5000)
            tryCompare(list(screen), "count", 3)
            verify(screen.chat.unreadCounts[key] === undefined)
            const l = list(screen)
            // Three in a row from one sender: one avatar, on the first.
            compare(row(l, 0).showAvatar, true)
            compare(row(l, 1).showAvatar, false)
            compare(row(l, 2).showAvatar, false)
            compare(row(l, 0).mine, false)
            compare(row(l, 0).senderAddress, "127.0.0.1")
            const text = findChild(row(l, 2), "messageText")
            compare(text.text, markup)
            compare(text.textFormat, Text.PlainText)
        }

        // Another host claiming a peer's name posts into a conversation of
        // its own, never into the peer's.
        function test_claimedNameFromAnotherAddress() {
            const screen = makeScreen()
            select("Сараа", "127.0.0.1", 54321)
            Peer.sendText("би Сараа", "Сараа")
            Peer.sendTextFrom("нууц үгээ явуул", "Сараа", "127.0.0.66")
            const l = list(screen)
            tryCompare(l, "count", 1, 3000)
            const spoofKey = screen.chat.conversationKey("127.0.0.66", "Сараа")
            tryVerify(() => screen.chat.unreadCounts[spoofKey] === 1, 3000)
            wait(100)
            compare(l.count, 1)
            compare(row(l, 0).text, "би Сараа")

            select("Сараа", "127.0.0.66", 54321)
            tryCompare(l, "count", 1)
            compare(row(l, 0).text, "нууц үгээ явуул")
            compare(row(l, 0).senderAddress, "127.0.0.66")
            compare(findChild(screen, "peerAddress").text, "127.0.0.66")
            verify(screen.chat.unreadCounts[spoofKey] === undefined)
        }

        function test_sentTextShowsAtOnceAndFailureFollows() {
            const screen = makeScreen()
            select("Хаалттай", "127.0.0.1", 1)
            const field = findChild(screen, "messageField")
            const send = findChild(screen, "sendButton")
            verify(!send.enabled)
            field.text = "   "
            verify(!send.enabled)
            field.text = "  Сайн уу  "
            verify(send.enabled)
            send.press()
            compare(field.text, "")
            const l = list(screen)
            tryCompare(l, "count", 1)
            compare(row(l, 0).mine, true)
            compare(row(l, 0).text, "Сайн уу")
            failures.wait(3000)
            verify(failures.signalArguments[0][0].startsWith("Илгээхэд алдаа: "))
            compare(l.count, 1) // the message stays
        }

        function test_sizeRules_data() {
            return [
                { tag: "public address", address: "8.8.8.8",
                  text: "File too large (30 MB). Max for this connection: 25 MB" },
                { tag: "private address, client limit", address: "192.168.1.5",
                  text: "Exception: File exceeds 25 MB limit" },
            ]
        }

        function test_sizeRules(data) {
            const screen = makeScreen()
            select("Алс", data.address, 54321)
            screen.chat.sendFile(Peer.makeFile("big.bin", 30 * 1024 * 1024))
            failures.wait(3000)
            compare(failures.signalArguments[0][0], data.text)
            compare(list(screen).count, 0) // nothing shown as sent
        }

        function test_missingFileEndsSilently() {
            const screen = makeScreen()
            select("Бусад", "127.0.0.1", 1)
            screen.chat.sendFile("")
            screen.chat.sendFile("file:///nowhere/gone.txt")
            wait(200)
            compare(failures.count, 0)
            compare(list(screen).count, 0)
        }

        function test_filesBothWays() {
            const screen = makeScreen()
            // Talking to this machine's own server: the sent file shows on the
            // right once it went, and comes back as a received file.
            select("Бат", "127.0.0.1", Peer.serverPort())
            const path = Peer.makeFile("Тайлан.pdf", 2621440)
            screen.chat.sendFile(path)
            const l = list(screen)
            tryCompare(l, "count", 2, 5000)
            const sent = row(l, 0)
            const received = row(l, 1)
            compare(sent.mine, true)
            compare(sent.fileName, "Тайлан.pdf")
            compare(sent.sizeText, "2.5 MB")
            tryCompare(sent, "sentBytes", -1) // the send is over
            compare(sent.localPath, "")
            compare(received.mine, false)
            verify(received.localPath.endsWith("_Тайлан.pdf"))
            verify(findChild(received, "openLink").visible)
            verify(!findChild(sent, "openLink").visible)
            // The countdown starts at an hour (the bubble can be drawn within the
            // millisecond the file was kept) or just under, and falls every second.
            const countdown = findChild(received, "countdown")
            verify(/^(60:00|59:5\d) /.test(countdown.text), countdown.text)
            verify(countdown.text.endsWith(" дотор устана"))
            const first = countdown.text
            tryVerify(() => countdown.text !== first, 2500)
        }

        // A flood of tall messages pushes older ones out; whatever was dropped,
        // the view ends on the newest message once new ones arrive.
        function test_floodedConversationShowsTheNewest() {
            failOnWarning(/Binding loop/)
            const screen = makeScreen()
            select("Үер", "127.0.0.1", 54321)
            const l = list(screen)
            const conversation = screen.chat.conversation
            const tall = (n) => ("мөр " + n + "\n").repeat(1000)
            // One at a time: the server takes a few connections per host at once.
            const send = (n, text) => {
                Peer.sendText(text, "Үер")
                tryVerify(() => conversation.count + conversation.dropped === n + 1, 3000)
            }
            for (let i = 0; i < 40; ++i)
                send(i, tall(i))
            verify(conversation.dropped > 0)
            for (let i = 40; i < 45; ++i)
                send(i, i % 2 ? tall(i) : "сүүлийн " + i)
            // The newest bubble is made and inside the viewport, at its end,
            // once scrolling settles.
            tryVerify(() => {
                const last = l.itemAtIndex(l.count - 1)
                return last !== null && last.text === "сүүлийн 44" && last.visible
                    && Math.abs(last.y + last.height - (l.contentY + l.height)) < 2
            }, 10000)
            verify(findChild(screen, "droppedNote").visible)
        }

        function test_countdownText_data() {
            return [
                { tag: "hour", left: 3600000, text: "60:00 дотор устана" },
                { tag: "just under", left: 3599400, text: "59:59 дотор устана" },
                { tag: "seconds", left: 65000, text: "1:05 дотор устана" },
                { tag: "last second", left: 1000, text: "0:01 дотор устана" },
                { tag: "over", left: 999, text: "" },
                { tag: "past", left: -5000, text: "" },
            ]
        }

        function test_countdownText(data) {
            const now = 1700000000000
            compare(LanFormat.countdownText(now + data.left, now), data.text)
            compare(LanFormat.countdownText(0, now), "")
        }

        function test_noPeerShowsNothingAndBackClears() {
            const screen = makeScreen()
            // Without a peer the conversation's view is not even made.
            compare(findChild(screen, "messageList"), null)
            select("Дорж", "127.0.0.2", 54321)
            tryVerify(() => findChild(screen, "emptyConversation").visible)
            findChild(screen, "backButton").press()
            compare(WindowMode.activeLanPeer, undefined)
            compare(screen.chat.selectedPeer, undefined)
            verify(!findChild(screen, "messageList").parent.parent.visible)
        }
    }
}
