import QtQuick
import QtQuick.Controls.Basic
import Dovrek.Theme
import Dovrek.Widgets
import Dovrek.Providers
import Dovrek.Home
import Dovrek.AppDetail
import Dovrek.Library

// The page of one app at /store/{slug}: banner, header, screenshots, the
// description, tags and reviews.
Rectangle {
    id: screen
    property string slug: ""
    readonly property AsyncApp cell: Catalog.appDetail(slug)
    readonly property var app: cell.hasData ? cell.app : null

    color: AppTheme.colors.background
    Accessible.role: Accessible.Pane
    Accessible.name: app ? app.name : ""

    // Escape goes back, as Alt+Left does. An open sheet or dialog takes
    // Escape first to close itself; a page on its way out leaves Escape to
    // the one coming back.
    Shortcut {
        sequence: "Escape"
        enabled: screen.visible && screen.StackView.status !== StackView.Deactivating
        onActivated: Navigation.pop()
    }

    Spinner {
        objectName: "detailLoading"
        anchors.centerIn: parent
        visible: screen.cell.isLoading
    }
    Text {
        objectName: "detailError"
        anchors.centerIn: parent
        width: parent.width - 80
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        visible: screen.cell.hasError
        text: "Error: " + screen.cell.error
        textFormat: Text.PlainText
        color: AppTheme.colors.textSecondary
        font: AppTheme.bodyMedium
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    OfflineBar {
        id: offlineBar
        objectName: "offlineBar"
        text: StoreConnection.notice
    }

    Loader {
        anchors.fill: parent
        anchors.topMargin: offlineBar.height
        active: screen.app !== null
        sourceComponent: page
    }

    Component {
        id: page
        Flickable {
            id: flick
            objectName: "detailPage"
            contentWidth: width
            contentHeight: body.height
            flickableDirection: Flickable.VerticalFlick
            boundsBehavior: Flickable.DragOverBounds
            clip: true
            ScrollBar.vertical: ThemedScrollBar {}

            readonly property var app: screen.app
            readonly property bool hasIcon: app.iconUrl !== undefined && app.iconUrl !== null

            // Keyboard focus moving onto a control of the page scrolls it into view.
            function ensureVisible(item) {
                let p = item
                while (p && p !== body)
                    p = p.parent
                if (!p)
                    return
                const top = item.mapToItem(body, 0, 0).y
                if (top < contentY)
                    contentY = Math.max(0, top - 24)
                else if (top + item.height > contentY + height)
                    contentY = Math.max(0, Math.min(contentHeight - height, top + item.height - height + 24))
            }
            Connections {
                target: flick.Window.window
                function onActiveFocusItemChanged() {
                    if (flick.Window.window.activeFocusItem)
                        flick.ensureVisible(flick.Window.window.activeFocusItem)
                }
            }

            Column {
                id: body
                width: flick.width
                spacing: 0

                // Banner, fading into the page at its bottom edge.
                Item {
                    width: parent.width
                    height: 200
                    Rectangle { anchors.fill: parent; color: AppTheme.colors.surface }
                    NetImage {
                        id: banner
                        anchors.fill: parent
                        address: flick.app.bannerUrl || ""
                        visible: ready
                        // A banner carries the app's name at its left: a
                        // page narrower than the banner crops its right side.
                        horizontalAlignment: Image.AlignLeft
                    }
                    Rectangle {
                        anchors.fill: parent
                        gradient: Gradient {
                            GradientStop { position: 0.35; color: Qt.rgba(AppTheme.colors.background.r, AppTheme.colors.background.g, AppTheme.colors.background.b, 0) }
                            GradientStop { position: 1.0; color: AppTheme.colors.background }
                        }
                    }
                }

                Column {
                    x: 32
                    width: parent.width - 64
                    spacing: 18
                    topPadding: -36
                    bottomPadding: 40

                    // Header: icon, name, developer and stats; the install
                    // button and the version at the right.
                    Item {
                        width: parent.width
                        height: Math.max(84, titles.implicitHeight, actions.implicitHeight)

                        Rectangle {
                            id: iconBox
                            width: 84; height: 84; radius: 18
                            color: AppTheme.colors.surfaceRaised
                            border.width: 1
                            border.color: AppTheme.colors.border
                            NetImage {
                                anchors.fill: parent
                                anchors.margins: 10
                                fillMode: Image.PreserveAspectFit
                                address: flick.hasIcon ? flick.app.iconUrl : ""
                                visible: flick.hasIcon
                            }
                            Icon {
                                anchors.centerIn: parent
                                visible: !flick.hasIcon
                                name: "apps"
                                size: 44
                                color: AppTheme.colors.accent
                            }
                        }
                        Column {
                            id: titles
                            anchors.left: iconBox.right
                            anchors.leftMargin: 18
                            anchors.right: actions.left
                            anchors.rightMargin: 18
                            anchors.verticalCenter: iconBox.verticalCenter
                            spacing: 4
                            Text {
                                objectName: "detailName"
                                width: parent.width
                                text: flick.app.name
                                textFormat: Text.PlainText
                                // Lines break between words; a word wider than
                                // the column makes the name smaller (down to
                                // half size) rather than being cut in two.
                                wrapMode: Text.Wrap
                                readonly property real widestWord: {
                                    // Measured again when the metrics' font arrives.
                                    nameMetrics.font.pixelSize
                                    const words = flick.app.name.split(/\s+/)
                                    return Math.max(1, ...words.map(w => nameMetrics.advanceWidth(w)))
                                }
                                color: AppTheme.colors.textPrimary
                                font.family: AppTheme.displaySmall.family
                                font.weight: AppTheme.displaySmall.weight
                                font.pixelSize: {
                                    const full = AppTheme.displaySmall.pixelSize
                                    return Math.max(Math.floor(full / 2),
                                                    Math.min(full, Math.floor(full * width / widestWord)))
                                }
                                FontMetrics {
                                    id: nameMetrics
                                    font: AppTheme.displaySmall
                                }
                                Accessible.role: Accessible.Heading
                                Accessible.name: text
                            }
                            Text {
                                objectName: "detailDeveloper"
                                text: AppDetail.developerLabel(flick.app)
                                textFormat: Text.PlainText
                                color: AppTheme.colors.accentText
                                font: AppTheme.titleMedium
                            }
                            Row {
                                objectName: "detailStats"
                                spacing: 14
                                Row {
                                    visible: flick.app.ratingCount > 0
                                    Icon { name: "star"; size: 16; color: "#F5C518" }
                                    Text {
                                        objectName: "detailRating"
                                        text: AppDetail.ratingText(flick.app)
                                        color: AppTheme.colors.textSecondary
                                        font: AppTheme.bodyMedium
                                    }
                                }
                                Text {
                                    objectName: "detailInstalls"
                                    text: AppDetail.installText(flick.app)
                                    color: AppTheme.colors.textSecondary
                                    font: AppTheme.bodyMedium
                                }
                            }
                        }
                        Column {
                            id: actions
                            anchors.right: parent.right
                            anchors.verticalCenter: iconBox.verticalCenter
                            spacing: 6
                            Item {
                                objectName: "actionButtonSlot"
                                anchors.right: parent.right
                                width: Math.max(160, actionButton.implicitWidth)
                                height: actionButton.implicitHeight
                                ActionButton {
                                    id: actionButton
                                    objectName: "actionButton"
                                    anchors.right: parent.right
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: implicitWidth
                                    height: implicitHeight
                                    app: flick.app
                                }
                            }
                            Text {
                                objectName: "detailVersion"
                                anchors.right: parent.right
                                visible: flick.app.version !== undefined && flick.app.version !== null
                                text: visible ? "v" + flick.app.version : ""
                                textFormat: Text.PlainText
                                color: AppTheme.colors.textSecondary
                                font: AppTheme.bodySmall
                            }
                        }
                    }

                    Divider { width: parent.width }

                    Column {
                        objectName: "screenshots"
                        width: parent.width
                        spacing: 12
                        visible: flick.app.screenshots.length > 0
                        Text {
                            text: "Дэлгэцийн зураг"
                            color: AppTheme.colors.textPrimary
                            font: AppTheme.headlineSmall
                            Accessible.role: Accessible.Heading
                            Accessible.name: text
                        }
                        ListView {
                            width: parent.width
                            height: 180
                            orientation: ListView.Horizontal
                            spacing: 12
                            clip: true
                            boundsBehavior: Flickable.StopAtBounds
                            model: flick.app.screenshots
                            ScrollBar.horizontal: ThemedScrollBar {}
                            delegate: Item {
                                required property string modelData
                                height: 180
                                width: shot.ready && shot.implicitHeight > 0
                                       ? shot.implicitWidth * 180 / shot.implicitHeight : 280
                                Rectangle {
                                    anchors.fill: parent
                                    radius: 10
                                    color: AppTheme.colors.surface
                                    visible: !shot.ready
                                }
                                NetImage {
                                    id: shot
                                    anchors.fill: parent
                                    fillMode: Image.PreserveAspectFit
                                    address: modelData
                                    visible: ready
                                }
                                CornerMask { radius: 10; visible: shot.ready }
                            }
                        }
                    }

                    Text {
                        text: "Тухай"
                        color: AppTheme.colors.textPrimary
                        font: AppTheme.headlineSmall
                        Accessible.role: Accessible.Heading
                        Accessible.name: text
                    }
                    Column {
                        objectName: "description"
                        width: parent.width
                        spacing: 10
                        Repeater {
                            model: AppDetail.markdownBlocks(flick.app.longDescription, AppTheme.colors.accent)
                            Item {
                                required property var modelData
                                width: parent.width
                                height: text.implicitHeight
                                Rectangle {
                                    visible: modelData.quote
                                    width: 3
                                    height: parent.height
                                    radius: 1.5
                                    color: AppTheme.colors.accent
                                }
                                Text {
                                    id: text
                                    x: modelData.quote ? 14 : 0
                                    width: parent.width - x
                                    textFormat: Text.RichText
                                    text: modelData.html
                                    wrapMode: Text.Wrap
                                    color: modelData.quote ? AppTheme.colors.textSecondary : AppTheme.colors.textPrimary
                                    font: AppTheme.bodyLarge
                                    Accessible.role: Accessible.StaticText
                                    Accessible.name: text.text.replace(/<[^>]*>/g, "")
                                }
                            }
                        }
                    }

                    Flow {
                        objectName: "tags"
                        width: parent.width
                        spacing: 8
                        visible: flick.app.tags.length > 0
                        Repeater {
                            model: flick.app.tags
                            Rectangle {
                                required property string modelData
                                width: tag.implicitWidth + 18
                                height: tag.implicitHeight + 8
                                radius: 6
                                color: AppTheme.colors.surfaceRaised
                                border.width: 1
                                border.color: AppTheme.colors.border
                                Text {
                                    id: tag
                                    anchors.centerIn: parent
                                    text: modelData
                                    textFormat: Text.PlainText
                                    color: AppTheme.colors.textPrimary
                                    font: AppTheme.bodySmall
                                }
                            }
                        }
                    }

                    Divider { width: parent.width }

                    // The record's own slug: the page may have been opened
                    // by the app's id (a licence knows no slug), and the
                    // reviews are kept under the slug.
                    ReviewsSection {
                        objectName: "reviews"
                        width: parent.width
                        slug: flick.app.slug
                    }
                }
            }
        }
    }
}
