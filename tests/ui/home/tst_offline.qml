import QtQuick
import QtTest
import Dovrek.Home
import Dovrek.AppDetail
import Dovrek.Widgets

// The quiet bar of the store's screens while the backend cannot be reached.
Item {
    id: root
    width: 1100
    height: 900

    Component {
        id: homeComponent
        HomeScreen { anchors.fill: parent }
    }
    Component {
        id: detailComponent
        AppDetailScreen { anchors.fill: parent }
    }

    Component {
        id: spyComponent
        SignalSpy {}
    }

    TestCase {
        name: "OfflineBar"
        when: windowShown

        function initTestCase() {
            Backend.reply("/apps/featured", "[]")
            Backend.reply("/apps/off", JSON.stringify({ id: "9", slug: "off", name: "Off", developer: {} }))
            Backend.reply("/apps/off/reviews", "[]")
        }
        function cleanup() {
            Backend.setStoreOffline(false)
            Backend.setFailPosts(false)
        }

        function test_bar_data() {
            return [{ tag: "home", component: homeComponent, props: {} },
                    { tag: "detail", component: detailComponent, props: { slug: "off" } }]
        }
        function test_bar(data) {
            const page = createTemporaryObject(data.component, root, data.props)
            const bar = findChild(page, "offlineBar")
            verify(bar !== null)
            verify(!bar.visible)
            compare(bar.height, 0)
            Backend.setStoreOffline(true)
            tryVerify(() => bar.visible)
            verify(bar.text.startsWith("Дэлгүүр офлайн байна ("), bar.text)
            verify(bar.height > 0)
            Backend.setStoreOffline(false)
            tryVerify(() => !bar.visible)
        }

        // A review that cannot reach the backend says it needs a connection;
        // one the backend refuses says nothing, as before.
        function test_reviewNeedsConnection() {
            const page = createTemporaryObject(detailComponent, root, { slug: "off" })
            tryVerify(() => findChild(page, "reviews") !== null)
            const section = findChild(page, "reviews")
            const messages = createTemporaryObject(spyComponent, root,
                                                   { target: Messenger, signalName: "message" })
            Backend.setFailPosts(true)
            section.form.choose(4)
            section.form.post()
            tryVerify(() => Backend.requests.some(r => r.startsWith("POST /apps/off/reviews ")))
            wait(50)
            compare(messages.count, 0)
            Backend.setStoreOffline(true)
            section.form.post()
            tryCompare(messages, "count", 1)
            compare(messages.signalArguments[0][0], "Интернэт холболт шаардлагатай")
            compare(section.form.rating, 4)
        }
    }
}
