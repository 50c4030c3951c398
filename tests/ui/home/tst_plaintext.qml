import QtQuick
import QtTest
import Dovrek.Widgets
import Dovrek.Home
import Dovrek.AppDetail

// Names, descriptions, reviews and error texts from the backend are shown as
// the text they are: markup in them is never rendered. Image addresses from
// the backend are loaded only when they are https.
Item {
    id: root
    width: 1100
    height: 1400

    readonly property string markup: '<b>B</b><img src="file://host/share/x.png">'
    readonly property string fileShare: "file://host/share/icon.png"
    readonly property string uncShare: "\\\\host\\share\\banner.png"
    readonly property string plainHttp: "http://127.0.0.1:9/shot.png"

    Component {
        id: homeComponent
        HomeScreen { anchors.fill: parent }
    }
    Component {
        id: detailComponent
        AppDetailScreen { anchors.fill: parent }
    }
    Component {
        id: barComponent
        MessageBar {}
    }

    TestCase {
        name: "PlainText"
        when: windowShown

        // Every text item below `item` that shows the markup.
        function markupTexts(item) {
            let found = []
            for (let i = 0; i < item.children.length; ++i) {
                const child = item.children[i]
                if (child.textFormat !== undefined && typeof child.text === "string"
                        && child.text.indexOf(root.markup) >= 0)
                    found.push(child)
                found = found.concat(markupTexts(child))
            }
            return found
        }

        function initTestCase() {
            const m = root.markup
            const app = function(id) {
                return { id: id, slug: id, name: id + m, shortDescription: m, category: m,
                         version: m, tags: [m], developer: { displayName: m },
                         longDescription: "About", iconUrl: root.fileShare,
                         bannerUrl: root.uncShare, screenshots: [root.plainHttp] }
            }
            const list = JSON.stringify([app("a"), app("b")])
            Backend.reply("/apps/featured", list)
            Backend.reply("/apps?sort=installCount&page=1&limit=12", '{"items":' + list + '}')
            Backend.reply("/apps?sort=createdAt&page=1&limit=12", '{"items":' + list + '}')
            Backend.reply("/apps?sort=createdAt&page=1&limit=40", '{"items":' + list + '}')
            Backend.reply("/apps/a", JSON.stringify(app("a")))
            Backend.reply("/apps/a/reviews", JSON.stringify([{ rating: 4, comment: m,
                                                               user: { displayName: m } }]))
            Backend.fail("/apps/broken", m)
        }

        function test_markupIsShownAsText_data() {
            return [
                // grid and discover cards, carousel: names, descriptions,
                // developers, categories
                { tag: "home", component: homeComponent, properties: {}, atLeast: 10 },
                // header, version, tags, review author and comment
                { tag: "detail", component: detailComponent, properties: { slug: "a" }, atLeast: 6 },
                { tag: "detail error", component: detailComponent, properties: { slug: "broken" },
                  atLeast: 1 },
                { tag: "message bar", component: barComponent, properties: { text: root.markup },
                  atLeast: 1 },
            ]
        }
        function test_markupIsShownAsText(data) {
            const view = createTemporaryObject(data.component, root, data.properties)
            verify(view !== null)
            tryVerify(function() { return markupTexts(view).length >= data.atLeast },
                      5000, "the markup is shown by " + markupTexts(view).length + " texts")
            for (const text of markupTexts(view))
                verify(text.textFormat === Text.PlainText,
                       (text.objectName || text.toString()) + " renders markup")
        }

        // Every network image below `item`.
        function images(item) {
            let found = []
            for (let i = 0; i < item.children.length; ++i) {
                const child = item.children[i]
                if (child.allowed !== undefined && child.address !== undefined)
                    found.push(child)
                found = found.concat(images(child))
            }
            return found
        }

        function test_onlyHttpsImagesLoad_data() {
            return [
                { tag: "home", component: homeComponent, properties: {} },
                { tag: "detail", component: detailComponent, properties: { slug: "a" } },
            ]
        }
        function test_onlyHttpsImagesLoad(data) {
            const view = createTemporaryObject(data.component, root, data.properties)
            verify(view !== null)
            const given = function() {
                return images(view).filter(function(image) { return image.address !== "" })
            }
            tryVerify(function() { return given().length >= 2 }, 5000)
            for (const image of given()) {
                compare(image.source.toString(), "", image.address + " is loaded")
                verify(image.failed, image.address + " does not show as failed")
            }
        }
    }
}
