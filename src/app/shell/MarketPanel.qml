import QtQuick
import QtQuick.Controls.Basic
import Dovrek.Theme
import Dovrek.Widgets
import Dovrek.Providers
import Dovrek.Home
import Dovrek.AppDetail
import Dovrek.Library
import Dovrek.Update
import Dovrek.Purchase
import Dovrek.Profile
import Dovrek.Shell

// The store side of the expanded window: the routed screen of the shell's
// own page stack. Pushing a page keeps the one below it (the home page keeps
// its scroll position under a detail page).
Rectangle {
    id: panel
    // The sidebar's "Chat Only": the shell returns to compact mode.
    signal collapseRequested()

    color: AppTheme.colors.background

    function pageFor(page) {
        switch (page.name) {
        case "store": return { component: home, properties: {} }
        case "appDetail": return { component: detail, properties: { slug: page.params.slug } }
        case "library": return { component: library, properties: {} }
        case "updates": return { component: updates, properties: {} }
        case "downloads": return { component: downloads, properties: {} }
        case "purchase": return { component: purchase, properties: { appId: page.params.appId } }
        case "profile": return { component: profile, properties: {} }
        default: return { component: empty, properties: {} }
        }
    }

    function sync() {
        const pages = Router.pages
        // One page more or less than shown: push or pop; otherwise rebuild.
        if (pages.length === stack.depth + 1 && stack.depth > 0
                && stack.currentItem.path === pages[pages.length - 2].path) {
            const p = pageFor(pages[pages.length - 1])
            stack.push(p.component, Object.assign({ path: pages[pages.length - 1].path }, p.properties))
        } else if (pages.length === stack.depth - 1 && pages.length > 0
                   && stack.get(stack.depth - 2).path === pages[pages.length - 1].path) {
            stack.pop()
        } else {
            const items = []
            for (const page of pages) {
                const p = pageFor(page)
                items.push(p.component, Object.assign({ path: page.path }, p.properties))
            }
            stack.replace(null, items, StackView.Immediate)
        }
    }

    Connections {
        target: Router
        function onLocationChanged() { panel.sync() }
    }
    Component.onCompleted: sync()

    ExpandedSidebar {
        id: sidebar
        objectName: "sidebar"
        height: parent.height
        location: Router.location
        onCollapse: panel.collapseRequested()
    }

    StackView {
        id: stack
        objectName: "pages"
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.left: sidebar.right
        anchors.right: parent.right
        clip: true
        pushEnter: Transition { NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 160 } }
        pushExit: Transition { NumberAnimation { property: "opacity"; from: 1; to: 1; duration: 160 } }
        popEnter: Transition { NumberAnimation { property: "opacity"; from: 1; to: 1; duration: 160 } }
        popExit: Transition { NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 160 } }
    }

    Component { id: home; HomeScreen { property string path } }
    Component { id: detail; AppDetailScreen { property string path } }
    Component { id: library; LibraryScreen { property string path } }
    Component { id: updates; UpdatesScreen { property string path } }
    Component { id: downloads; DownloadsScreen { property string path } }
    Component { id: purchase; PurchaseScreen { property string path } }
    Component { id: profile; ProfileScreen { property string path } }
    Component { id: empty; Item { property string path } }
}
