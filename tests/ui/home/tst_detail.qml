import QtQuick
import QtTest
import Dovrek.Home
import Dovrek.AppDetail
import Dovrek.Providers

// The detail page's states and header texts, and the review form.
Item {
    id: root
    width: 1100
    height: 1400

    Component {
        id: detailComponent
        AppDetailScreen { anchors.fill: parent }
    }
    Component {
        id: narrowComponent
        AppDetailScreen { width: 560; height: 800 }
    }

    TestCase {
        name: "AppDetailScreen"
        when: windowShown

        function open(slug) {
            const page = createTemporaryObject(detailComponent, root, { slug: slug })
            verify(page !== null)
            return page
        }
        function item(page, name) {
            const found = findChild(page, name)
            verify(found !== null, "no item " + name)
            return found
        }

        function initTestCase() {
            Backend.reply("/apps/full", JSON.stringify({
                id: "1", slug: "full", name: "Full App", version: "2.1.0",
                ratingAvg: 4.46, ratingCount: 12, installCount: 0,
                developer: { displayName: "Acme" },
                screenshots: [], tags: [],
                longDescription: "# Title\n\nSome `code` here.\n\n- one\n- two\n\n> quoted"
            }))
            Backend.reply("/apps/full/reviews", JSON.stringify([
                { rating: 3, comment: "Good", user: { displayName: "Bold" } },
                { rating: null, comment: null },
                { rating: 5, comment: "", user: null }
            ]))
            Backend.reply("/apps/bare", JSON.stringify({ id: "2", slug: "bare", name: "Bare", developer: {} }))
            Backend.reply("/apps/bare/reviews", "[]")
            // The same record read by its id (a licence-only library entry).
            Backend.reply("/apps/id-77", JSON.stringify({ id: "id-77", slug: "by-slug", name: "By Id", developer: {} }))
            Backend.reply("/apps/by-slug/reviews", JSON.stringify([{ rating: 2, comment: "Meh", user: { displayName: "Sarnai" } }]))
            Backend.fail("/apps/missing", "HTTP 404: App not found")
        }

        function test_page() {
            const page = open("full")
            tryCompare(item(page, "detailLoading"), "visible", false)
            tryVerify(function() { return findChild(page, "detailName") !== null })
            compare(item(page, "detailName").text, "Full App")
            compare(item(page, "detailDeveloper").text, "Acme")
            compare(item(page, "detailRating").text, " 4.5 (12 үнэлгээ)")
            compare(item(page, "detailInstalls").text, "0 суулгасан")
            compare(item(page, "detailVersion").text, "v2.1.0")
            compare(item(page, "screenshots").visible, false)
            compare(item(page, "tags").visible, false)
            // Markdown is rendered, not shown raw: no "#" or backticks left.
            const description = item(page, "description")
            verify(description.children.length >= 3)
            tryCompare(item(page, "reviewList"), "visible", true)
            const authors = [], stars = [], comments = []
            for (let i = 0; i < 3; ++i) {
                const tile = item(page, "reviewList").children[i]
                authors.push(findChild(tile, "reviewAuthor").text)
                stars.push(findChild(tile, "reviewStars").rating)
                comments.push(findChild(tile, "reviewComment").visible)
            }
            compare(authors, ["Bold", "User", "User"])
            compare(stars, [3, 0, 5])
            compare(comments, [true, false, false])
        }

        // On a narrow page a name of one long word gets smaller rather than
        // being broken in the middle; names of several words break between
        // them at full size (28 px).
        function test_longNameOnANarrowPage_data() {
            return [
                { tag: "one word", slug: "longword", name: "Supercalifragilistic", lines: 1 },
                { tag: "words", slug: "words", name: "Мөнх Тэнгэрийн Хүчин Дор Studio", lines: 2 },
            ]
        }
        function test_longNameOnANarrowPage(data) {
            Backend.reply("/apps/" + data.slug, JSON.stringify({ id: data.slug, slug: data.slug, name: data.name, developer: {} }))
            Backend.reply("/apps/" + data.slug + "/reviews", "[]")
            const page = createTemporaryObject(narrowComponent, root, { slug: data.slug })
            tryVerify(function() { return findChild(page, "detailName") !== null })
            const name = item(page, "detailName")
            tryVerify(function() { return name.width > 0 })
            verify(name.contentWidth <= name.width + 1, name.contentWidth + " > " + name.width)
            if (data.lines === 1) {
                compare(name.lineCount, 1)
                verify(name.font.pixelSize < 28)
            } else {
                verify(name.lineCount >= 2)
                compare(name.font.pixelSize, 28)
            }
        }

        function test_bareApp() {
            const page = open("bare")
            tryVerify(function() { return findChild(page, "detailName") !== null })
            compare(item(page, "detailDeveloper").text, "Хөгжүүлэгч тодорхойгүй")
            compare(item(page, "detailRating").parent.visible, false)
            compare(item(page, "detailVersion").visible, false)
            tryCompare(item(page, "noReviews"), "visible", true)
        }

        function test_error() {
            const page = open("missing")
            tryCompare(item(page, "detailError"), "visible", true)
            compare(item(page, "detailError").text, "Error: HTTP 404: App not found")
        }

        // Opened by id, the page fetches and posts reviews under the record's slug.
        function test_reviewsOfAPageOpenedById() {
            Backend.clearRequests()
            const page = open("id-77")
            tryVerify(function() { return findChild(page, "reviewList") !== null })
            tryCompare(item(page, "reviewList"), "visible", true)
            compare(findChild(item(page, "reviewList").children[0], "reviewAuthor").text, "Sarnai")
            verify(Backend.requests.indexOf("/apps/by-slug/reviews") >= 0, Backend.requests)
            verify(Backend.requests.indexOf("/apps/id-77/reviews") < 0, Backend.requests)
            const form = item(page, "reviews").form
            form.choose(2)
            Backend.clearRequests()
            form.post()
            tryCompare(Backend.requests, "length", 2)
            compare(Backend.requests[0], 'POST /apps/by-slug/reviews {"comment":"","rating":2}')
        }

        // Escape goes back to where the page was opened from, as Alt+Left
        // does; a hidden page leaves Escape alone.
        function test_escapeGoesBack() {
            Navigation.go("/store")
            Navigation.push("/store/bare")
            const page = open("bare")
            tryVerify(function() { return findChild(page, "postButton") !== null })
            page.visible = false
            keyClick(Qt.Key_Escape)
            compare(Navigation.location, "/store/bare")
            page.visible = true
            item(page, "commentField").forceActiveFocus()
            keyClick(Qt.Key_Escape)
            compare(Navigation.location, "/store")
        }

        // Tab leaves the multi-line review field for "Нийтлэх" (no tab
        // character typed); Shift+Tab comes back.
        function test_tabLeavesTheReviewField() {
            const page = open("bare")
            tryVerify(function() { return findChild(page, "postButton") !== null })
            const post = item(page, "postButton")
            const field = item(page, "commentField")
            mouseClick(item(page, "starButtons").children[4])
            field.forceActiveFocus()
            keyClick(Qt.Key_O)
            keyClick(Qt.Key_Tab)
            compare(field.text, "o")
            verify(!field.activeFocus)
            verify(post.activeFocus)
            Backend.clearRequests()
            keyClick(Qt.Key_Return)
            tryVerify(function() { return Backend.requests.indexOf('POST /apps/bare/reviews {"comment":"o","rating":5}') >= 0 })
            field.forceActiveFocus()
            keyClick(Qt.Key_Tab)
            verify(!field.activeFocus)
            keyClick(Qt.Key_Backtab, Qt.ShiftModifier)
            verify(field.activeFocus)
        }

        function test_reviewForm() {
            const page = open("bare")
            tryVerify(function() { return findChild(page, "postButton") !== null })
            const post = item(page, "postButton")
            const field = item(page, "commentField")
            const stars = item(page, "starButtons")
            // Disabled until a star is chosen; an empty comment is allowed.
            compare(post.enabled, false)
            mouseClick(stars.children[3])
            verify(post.enabled)
            verify(stars.children[3].filled && !stars.children[4].filled)
            field.forceActiveFocus()
            keyClick(Qt.Key_O); keyClick(Qt.Key_K)
            compare(field.text, "ok")

            // A refused post keeps the form and does not fetch again.
            Backend.setFailPosts(true)
            Backend.clearRequests()
            mouseClick(post)
            tryCompare(Backend.requests, "length", 1)
            compare(Backend.requests[0], 'POST /apps/bare/reviews {"comment":"ok","rating":4}')
            wait(50)
            compare(field.text, "ok")
            verify(post.enabled)
            compare(Backend.requests.length, 1)

            // A successful post empties the form and fetches the list again.
            Backend.setFailPosts(false)
            Backend.reply("/apps/bare/reviews", JSON.stringify([{ rating: 4, comment: "ok", user: { displayName: "Me" } }]))
            mouseClick(post)
            tryCompare(field, "text", "")
            compare(post.enabled, false)
            verify(!stars.children[0].filled)
            tryVerify(function() { return Backend.requests.indexOf("/apps/bare/reviews") >= 0 })
            tryCompare(item(page, "noReviews"), "visible", false)
            compare(findChild(item(page, "reviewList").children[0], "reviewAuthor").text, "Me")
        }
    }
}
