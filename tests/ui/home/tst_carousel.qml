import QtQuick
import QtTest
import Dovrek.Home

// The featured carousel: at most five apps, rotation with wrap-around, dots.
// The rotation period is shortened for the test (DOVREK_TIMINGS).
Item {
    id: root
    width: 900
    height: 400

    Component {
        id: carouselComponent
        FeaturedCarousel { width: 900 }
    }

    TestCase {
        name: "FeaturedCarousel"
        when: windowShown

        function make(n) {
            const c = createTemporaryObject(carouselComponent, root, { apps: Backend.apps(Backend.appsJson(n)) })
            verify(c !== null)
            return c
        }

        function test_rotationWrapsAround() {
            const c = make(3)
            compare(c.index, 0)
            compare(c.current.name, "App app0")
            const dots = findChild(c, "dots")
            verify(dots.visible)
            compare(dots.children.length - 1, 3) // the Repeater is a child too
            tryCompare(c, "index", 1, 5000)
            tryCompare(c, "index", 2, 5000)
            tryCompare(c, "index", 0, 5000)
            tryCompare(c, "fade", 1, 2000)
        }

        function test_dotsAndGoTo() {
            const c = make(4)
            const dots = findChild(c, "dots")
            const third = dots.children[2]
            tryCompare(c, "index", 0)
            verify(dots.children[0].width > third.width)
            mouseClick(third)
            tryCompare(c, "index", 2, 2000)
            tryCompare(c, "fade", 1, 2000)
            verify(third.active)
            verify(third.width > dots.children[0].width)
        }

        function test_atMostFive() {
            const c = make(7)
            compare(c.shown.length, 5)
            compare(findChild(c, "dots").children.length - 1, 5)
        }

        function test_singleAppNeverRotates() {
            const c = make(1)
            compare(findChild(c, "dots").visible, false)
            compare(findChild(c, "rotation").running, false)
            wait(1500)
            compare(c.index, 0)
            compare(c.fade, 1)
        }

        function test_ctaLabels() {
            const c = make(2)
            compare(c.current.priceLabel, "Free")
            c.goTo(1)
            tryCompare(c, "index", 1, 2000)
            compare(c.current.priceLabel, "$2.50")
        }
    }
}
