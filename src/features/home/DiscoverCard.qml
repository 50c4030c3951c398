import QtQuick
import Dovrek.Theme
import Dovrek.Widgets
import Dovrek.Home
import Dovrek.Providers

// A 220 × 148 card of a discover row. A click, Enter or Space opens the app.
Item {
    id: card
    required property var app
    readonly property bool hovered: mouse.containsMouse
    readonly property bool hasIcon: app.iconUrl !== undefined && app.iconUrl !== null

    function open() { Navigation.push("/store/" + encodeURIComponent(app.slug)) }

    width: 220
    height: 148
    scale: hovered ? 1.03 : 1
    z: hovered ? 1 : 0
    Behavior on scale { NumberAnimation { duration: 150; easing.type: Easing.OutCubic } }
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: app.name
    Accessible.onPressAction: open()
    Keys.onReturnPressed: open()
    Keys.onEnterPressed: open()
    Keys.onSpacePressed: open()

    Rectangle {
        anchors.fill: parent
        anchors.margins: -4
        radius: 18
        color: "transparent"
        border.width: 4
        border.color: AppTheme.colors.accent
        opacity: card.hovered || card.activeFocus ? 0.25 : 0
        Behavior on opacity { NumberAnimation { duration: 150 } }
    }

    Rectangle {
        anchors.fill: parent
        color: AppTheme.colors.surfaceRaised
        radius: 14
    }
    NetImage {
        id: banner
        decodeToSize: true
        anchors.fill: parent
        address: card.app.bannerUrl || ""
        visible: ready
        // A banner carries the app's name at its left: cropping takes its right.
        horizontalAlignment: Image.AlignLeft
    }
    // Without a banner: the icon in the middle, or the apps glyph.
    NetImage {
        id: bigIcon
        decodeToSize: true
        anchors.centerIn: parent
        anchors.verticalCenterOffset: -18
        width: 56; height: 56
        fillMode: Image.PreserveAspectFit
        visible: !banner.ready && ready
        address: !banner.ready && card.hasIcon ? card.app.iconUrl : ""
    }
    Icon {
        anchors.centerIn: parent
        anchors.verticalCenterOffset: -18
        visible: !banner.ready && !bigIcon.ready
        name: "apps"
        size: 44
        color: AppTheme.colors.textSecondary
    }

    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: parent.height * 0.62
        gradient: Gradient {
            GradientStop { position: 0; color: Qt.rgba(0, 0, 0, 0) }
            GradientStop { position: 1; color: Qt.rgba(0, 0, 0, 0.82) }
        }
    }

    Rectangle {
        visible: card.app.installCount < 5
        x: 10; y: 10
        width: newLabel.implicitWidth + 12
        height: newLabel.implicitHeight + 4
        radius: 5
        color: AppTheme.colors.accent
        Text {
            id: newLabel
            anchors.centerIn: parent
            text: "NEW"
            color: "white"
            font.family: AppTheme.fontFamily
            font.pixelSize: 10
            font.weight: Font.ExtraBold
            font.letterSpacing: 1
        }
    }

    Column {
        anchors.left: parent.left
        anchors.bottom: parent.bottom
        anchors.right: price.left
        anchors.margins: 12
        spacing: 4
        NetImage {
            id: smallIcon
            decodeToSize: true
            width: 28; height: 28
            fillMode: Image.PreserveAspectFit
            address: card.app.iconUrl || ""
            visible: card.hasIcon && !failed
        }
        Text {
            width: parent.width
            text: card.app.name
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            color: "white"
            font: AppTheme.titleLarge
        }
    }
    PriceTag {
        id: price
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 12
        app: card.app
    }

    CornerMask { radius: 14 }
    Rectangle {
        anchors.fill: parent
        radius: 14
        color: "transparent"
        border.width: 1
        border.color: card.hovered || card.activeFocus ? AppTheme.colors.accent : AppTheme.colors.border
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
