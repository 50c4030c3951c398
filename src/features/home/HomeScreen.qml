import QtQuick
import QtQuick.Controls.Basic
import Dovrek.Theme
import Dovrek.Widgets
import Dovrek.Providers
import Dovrek.Home

// The store's front page: featured carousel, discover rows, category pills
// and the grid of the catalogue, which follows the category and the search
// text. One scrolling list; the grid's cards are built as they scroll in.
Rectangle {
    id: screen
    readonly property string search: Catalog.searchQuery
    readonly property var category: Catalog.selectedCategory
    readonly property bool filtering: search !== "" || (category !== null && category !== undefined)
    readonly property AsyncAppList apps: Catalog.apps

    color: AppTheme.colors.background
    Accessible.role: Accessible.Pane
    Accessible.name: "Дэлгүүр"

    FirstFrameLog { screen: "home" }

    OfflineBar {
        id: offlineBar
        objectName: "offlineBar"
        text: StoreConnection.notice
    }

    GridView {
        id: grid
        objectName: "grid"
        readonly property int columns: Math.max(1, Math.ceil(width / 210))

        anchors.fill: parent
        anchors.topMargin: offlineBar.height
        anchors.leftMargin: 20
        anchors.rightMargin: 20
        flickableDirection: Flickable.VerticalFlick
        boundsBehavior: Flickable.DragOverBounds
        cellWidth: Math.floor(width / columns)
        cellHeight: cellWidth / 0.68
        model: screen.apps.hasData ? screen.apps.model : null
        // Only the rows in view have cards, and a card that scrolls out is
        // given the app that scrolls in: thousands of apps cost one
        // screenful, and the pictures of cards far off screen are let go.
        cacheBuffer: 0
        reuseItems: true
        keyNavigationEnabled: false
        ScrollBar.vertical: ThemedScrollBar {}

        // The next page comes while the last two rows are still below the view.
        function loadNearEnd() {
            if (screen.apps.canLoadMore && screen.apps.moreError === ""
                    && contentY + height >= originY + contentHeight - 2 * cellHeight)
                screen.apps.loadMore()
        }
        onContentYChanged: loadNearEnd()
        onCountChanged: loadNearEnd()
        onHeightChanged: loadNearEnd()

        // Keyboard focus moving onto a card (or a pill, a discover card)
        // scrolls it fully into view, with a margin that also shows the
        // edge of the next row, whose cards Tab reaches next.
        function ensureVisible(item) {
            let p = item
            while (p && p !== contentItem)
                p = p.parent
            if (!p)
                return
            const top = item.mapToItem(contentItem, 0, 0).y
            const first = originY
            const last = Math.max(first, originY + contentHeight - height)
            if (top < contentY)
                contentY = Math.max(first, top - 24)
            else if (top + item.height > contentY + height)
                contentY = Math.min(last, top + item.height - height + 24)
        }
        Connections {
            target: grid.Window.window
            function onActiveFocusItemChanged() {
                if (grid.Window.window.activeFocusItem)
                    grid.ensureVisible(grid.Window.window.activeFocusItem)
            }
        }

        header: Column {
            // The view's content starts above the grid by the header's
            // height; when the header grows (sections arriving) a view that
            // was at its top stays at its top.
            property real seenHeight: 0
            onHeightChanged: {
                if (grid.contentY <= -seenHeight + 2)
                    grid.contentY = -height
                seenHeight = height
            }
            width: grid.width
            spacing: 18
            topPadding: 20
            bottomPadding: 12

            Loader {
                width: parent.width
                active: !screen.filtering
                visible: active
                sourceComponent: discover
            }
            CategoryChips {
                objectName: "chips"
                width: parent.width
            }
            Row {
                spacing: 10
                Text {
                    objectName: "gridTitle"
                    text: HomeText.gridTitle(screen.search, screen.category)
                    textFormat: Text.PlainText
                    color: AppTheme.colors.textPrimary
                    font: AppTheme.headlineMedium
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                Text {
                    objectName: "gridCount"
                    anchors.baseline: parent.children[0].baseline
                    visible: screen.apps.hasData
                    text: HomeText.countLabel(screen.apps.total)
                    color: AppTheme.colors.textSecondary
                    font: AppTheme.bodyMedium
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
            Item {
                width: parent.width
                height: screen.apps.hasData && screen.apps.count > 0 ? 0 : 220
                Spinner {
                    objectName: "gridLoading"
                    anchors.centerIn: parent
                    visible: screen.apps.isLoading
                }
                Text {
                    objectName: "gridError"
                    anchors.centerIn: parent
                    width: parent.width - 40
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    visible: screen.apps.hasError
                    text: HomeText.errorText(screen.apps.error)
                    textFormat: Text.PlainText
                    color: AppTheme.colors.textSecondary
                    font: AppTheme.bodyMedium
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                EmptyState {
                    objectName: "emptyState"
                    anchors.centerIn: parent
                    visible: screen.apps.hasData && screen.apps.count === 0
                    search: screen.search
                }
            }
        }

        delegate: Item {
            required property var app
            width: grid.cellWidth
            height: grid.cellHeight
            AppCard {
                anchors.fill: parent
                anchors.margins: 8
                app: parent.app
            }
        }
        footer: Item {
            width: grid.width
            height: moreError.visible || moreLoading.visible ? 120 : 24
            Spinner {
                id: moreLoading
                objectName: "gridLoadingMore"
                anchors.centerIn: parent
                visible: screen.apps.loadingMore
            }
            Column {
                id: moreError
                objectName: "gridMoreError"
                anchors.centerIn: parent
                width: parent.width - 40
                spacing: 10
                visible: screen.apps.moreError !== "" && !screen.apps.loadingMore
                Text {
                    objectName: "gridMoreErrorText"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: HomeText.errorText(screen.apps.moreError)
                    textFormat: Text.PlainText
                    color: AppTheme.colors.textSecondary
                    font: AppTheme.bodyMedium
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                PrimaryButton {
                    objectName: "gridRetry"
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "Дахин оролдох"
                    onClicked: screen.apps.loadMore()
                }
            }
        }
    }

    Component {
        id: discover
        Column {
            spacing: 22
            readonly property AsyncAppList featured: Catalog.featuredApps
            readonly property AsyncAppList trending: Catalog.trendingApps
            readonly property AsyncAppList fresh: Catalog.newApps

            ShimmerHero { width: parent.width; visible: featured.isLoading }
            FeaturedCarousel {
                objectName: "carousel"
                width: parent.width
                visible: featured.hasData && featured.count > 0
                apps: featured.apps
            }
            ShimmerRow { visible: trending.isLoading }
            DiscoverRow {
                objectName: "trending"
                width: parent.width
                visible: trending.hasData && trending.count > 0
                title: "Trending"
                icon: "local_fire_department"
                tint: "#FB923C"
                model: trending.model
            }
            ShimmerRow { visible: fresh.isLoading }
            DiscoverRow {
                objectName: "newApps"
                width: parent.width
                visible: fresh.hasData && fresh.count > 0
                title: "Шинэ апп"
                icon: "auto_awesome"
                tint: AppTheme.colors.accent
                model: fresh.model
            }
            Divider { width: parent.width }
        }
    }
}
