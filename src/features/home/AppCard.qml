import QtQuick
import Dovrek.Theme
import Dovrek.Widgets
import Dovrek.Home
import Dovrek.Providers

// One cell of the catalogue grid. A click, Enter or Space opens the app.
Item {
    id: card
    required property var app
    readonly property bool hovered: mouse.containsMouse
    readonly property bool hasBanner: app.bannerUrl !== undefined && app.bannerUrl !== null

    function open() { Navigation.push("/store/" + encodeURIComponent(app.slug)) }

    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: app.name
    Accessible.description: app.shortDescription
    Accessible.onPressAction: open()
    Keys.onReturnPressed: open()
    Keys.onEnterPressed: open()
    Keys.onSpacePressed: open()

    Item {
        id: body
        anchors.fill: parent
        transform: Translate { y: card.hovered ? -3 : 0; Behavior on y { NumberAnimation { duration: 150; easing.type: Easing.OutCubic } } }

        // Soft accent glow under a hovered card.
        Rectangle {
            anchors.fill: parent
            anchors.margins: -3
            radius: 17
            color: "transparent"
            border.width: 3
            border.color: AppTheme.colors.accent
            opacity: card.hovered || card.activeFocus ? 0.25 : 0
            Behavior on opacity { NumberAnimation { duration: 150 } }
        }

        Rectangle {
            id: surface
            anchors.fill: parent
            radius: 14
            color: card.hovered ? AppTheme.colors.surfaceRaised : AppTheme.colors.surface
            Behavior on color { ColorAnimation { duration: 150 } }
        }

        Item {
            id: imageArea
            width: parent.width
            height: parent.height * 5 / 9

            NetImage {
                id: banner
                decodeToSize: true
                anchors.fill: parent
                address: card.hasBanner ? card.app.bannerUrl : ""
                visible: ready
                // A banner carries the app's name at its left: cropping takes its right.
                horizontalAlignment: Image.AlignLeft
            }
            AppGlyph {
                anchors.fill: parent
                visible: !banner.ready
            }
            CategoryTag {
                x: 10; y: 10
                category: card.app.category
            }
            PriceTag {
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.margins: 10
                app: card.app
                freeFill: Qt.rgba(0, 0, 0, 0.6)
                freeText: "#4ADE80"
            }
        }

        Column {
            anchors.top: imageArea.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.margins: 12
            spacing: 6

            Row {
                width: parent.width
                spacing: 8
                NetImage {
                    id: icon
                    decodeToSize: true
                    width: 22; height: 22
                    anchors.verticalCenter: parent.verticalCenter
                    visible: card.app.iconUrl !== undefined && card.app.iconUrl !== null && !failed
                    address: card.app.iconUrl || ""
                    fillMode: Image.PreserveAspectFit
                }
                Text {
                    width: parent.width - (icon.visible ? icon.width + parent.spacing : 0)
                    anchors.verticalCenter: parent.verticalCenter
                    text: card.app.name
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    color: AppTheme.colors.textPrimary
                    font: AppTheme.titleLarge
                }
            }
            Text {
                width: parent.width
                text: card.app.shortDescription
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                color: AppTheme.colors.textSecondary
                font: AppTheme.bodySmall
            }
        }

        Row {
            objectName: "cardStats"
            anchors.left: parent.left
            anchors.bottom: parent.bottom
            anchors.margins: 12
            spacing: 12
            Row {
                visible: card.app.ratingCount > 0
                spacing: 3
                Icon { name: "star"; size: 14; color: "#F5C518" }
                Text {
                    text: HomeText.oneDecimal(card.app.ratingAvg)
                    color: AppTheme.colors.textSecondary
                    font: AppTheme.bodySmall
                }
            }
            Row {
                visible: card.app.installCount > 0
                spacing: 3
                Icon { name: "download"; size: 14; color: AppTheme.colors.textSecondary }
                Text {
                    text: HomeText.fmt(card.app.installCount)
                    color: AppTheme.colors.textSecondary
                    font: AppTheme.bodySmall
                }
            }
        }

        CornerMask { radius: 14 }
        Rectangle {
            anchors.fill: parent
            radius: 14
            color: "transparent"
            border.width: 1
            border.color: card.hovered || card.activeFocus ? AppTheme.colors.accent : AppTheme.colors.border
        }
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: card.open()
    }

    FocusRing {}
}
