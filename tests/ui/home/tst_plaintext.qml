import QtQuick
import QtTest
import Dovrek.Widgets
import Dovrek.Home
import Dovrek.AppDetail

// Names, descriptions, reviews and error texts from the backend are shown as
// the text they are: markup in them is never rendered.
Item {
    id: root
    width: 1100
    height: 1400

    readonly property string markup: '<b>B</b><img src="file://host/share/x.png">'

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
                         longDescription: "About" }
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
    }
}
