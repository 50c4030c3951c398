import QtQuick
import Dovrek.Theme
import Dovrek.Widgets
import Dovrek.Home
import Dovrek.Providers

// The featured apps, one at a time, changing every 6 seconds with a fade.
Item {
    id: carousel
    property var apps: []
    readonly property var shown: apps.slice(0, 5)
    property int index: 0
    property real fade: 1
    readonly property var current: shown.length > 0 ? shown[Math.min(index, shown.length - 1)] : null
    readonly property bool hasBanner: current !== null && current.bannerUrl !== undefined
                                      && current.bannerUrl !== null
    property int pendingIndex: 0

    function next() {
        if (shown.length > 0)
            fadeTo((index + 1) % shown.length)
    }
    function goTo(i) {
        if (i !== index)
            fadeTo(i)
    }
    function fadeTo(i) {
        pendingIndex = i
        fadeIn.stop()
        fadeOut.restart()
    }
    function open() {
        if (current)
            Navigation.push("/store/" + encodeURIComponent(current.slug))
    }

    // A list that shrank under the current index starts again at the first app.
    onShownChanged: if (index >= shown.length) index = 0

    height: 280
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: current ? current.name : ""
    Accessible.onPressAction: open()
    Keys.onReturnPressed: open()
    Keys.onEnterPressed: open()
    Keys.onSpacePressed: open()
    Keys.onRightPressed: next()

    NumberAnimation {
        id: fadeOut
        target: carousel; property: "fade"; to: 0; duration: 450; easing.type: Easing.OutCubic
        onFinished: {
            carousel.index = carousel.pendingIndex
            fadeIn.restart()
        }
    }
    NumberAnimation {
        id: fadeIn
        target: carousel; property: "fade"; to: 1; duration: 450; easing.type: Easing.OutCubic
    }
    Timer {
        objectName: "rotation"
        interval: HomeText.carouselInterval
        repeat: true
        running: carousel.shown.length > 1
        onTriggered: carousel.next()
    }

    Rectangle {
        anchors.fill: parent
        color: AppTheme.colors.surfaceRaised
    }

    Item {
        id: content
        anchors.fill: parent
        opacity: carousel.fade

        NetImage {
            id: banner
            anchors.fill: parent
            address: carousel.hasBanner ? carousel.current.bannerUrl : ""
            visible: ready
            // A banner carries the app's name at its left: cropping takes its right.
            horizontalAlignment: Image.AlignLeft
        }

        // A blurred, darkened strip of the banner under the text.
        Item {
            id: strip
            width: Math.min(parent.width * 0.58, 560)
            height: parent.height
            clip: true
            // The banner decoded at a twentieth of its size and stretched back
            // with smooth filtering reads as a strong blur, without the
            // offscreen passes (and their memory) of a blur shader; it looks
            // the same on every scene graph backend.
            NetImage {
                width: banner.width
                height: banner.height
                decodeToSize: true
                sourceSize: Qt.size(Math.max(1, Math.ceil(banner.width / 20)),
                                    Math.max(1, Math.ceil(banner.height / 20)))
                source: banner.source
                visible: banner.ready && ready
            }
            Rectangle {
                anchors.fill: parent
                gradient: Gradient {
                    orientation: Gradient.Horizontal
                    GradientStop { position: 0; color: Qt.rgba(0, 0, 0, 0.78) }
                    GradientStop { position: 0.7; color: Qt.rgba(0, 0, 0, 0.55) }
                    GradientStop { position: 1; color: Qt.rgba(0, 0, 0, 0) }
                }
            }
        }

        Column {
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            anchors.leftMargin: 32
            width: strip.width - 64
            spacing: 10

            Row {
                spacing: 12
                Item {
                    width: 48; height: 48
                    readonly property bool hasIcon: carousel.current !== null
                                                    && carousel.current.iconUrl !== undefined
                                                    && carousel.current.iconUrl !== null
                    NetImage {
                        anchors.fill: parent
                        fillMode: Image.PreserveAspectFit
                        address: parent.hasIcon ? carousel.current.iconUrl : ""
                        visible: parent.hasIcon && !failed
                    }
                    Icon {
                        anchors.centerIn: parent
                        visible: !parent.hasIcon
                        name: "apps"
                        size: 36
                        color: AppTheme.colors.accent
                    }
                }
                Column {
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 4
                    CategoryBadge { category: carousel.current ? carousel.current.category : "" }
                    Text {
                        text: carousel.current ? carousel.current.developerName : ""
                        textFormat: Text.PlainText
                        color: Qt.rgba(1, 1, 1, 0.75)
                        font: AppTheme.bodySmall
                    }
                }
            }
            Text {
                width: parent.width
                text: carousel.current ? carousel.current.name : ""
                textFormat: Text.PlainText
                color: "white"
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                font.family: AppTheme.fontFamily
                font.pixelSize: 28
                font.weight: Font.ExtraBold
            }
            Text {
                width: parent.width
                text: carousel.current ? carousel.current.shortDescription : ""
                textFormat: Text.PlainText
                color: Qt.rgba(1, 1, 1, 0.82)
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                font: AppTheme.bodyLarge
            }
            Row {
                spacing: 14
                topPadding: 6
                CtaButton {
                    label: carousel.current ? HomeText.ctaLabel(carousel.current) : ""
                }
                RatingBadge {
                    anchors.verticalCenter: parent.verticalCenter
                    visible: carousel.current !== null && carousel.current.ratingCount > 0
                    average: carousel.current ? carousel.current.ratingAvg : 0
                    count: carousel.current ? carousel.current.ratingCount : 0
                }
            }
        }
    }

    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: carousel.open()
    }

    Row {
        id: dots
        objectName: "dots"
        visible: carousel.shown.length > 1
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 18
        spacing: 6
        Repeater {
            model: carousel.shown.length
            Rectangle {
                required property int index
                readonly property bool active: index === carousel.index
                width: active ? 22 : 8
                height: 8
                radius: 4
                color: active ? AppTheme.colors.accent : Qt.rgba(1, 1, 1, 0.45)
                Behavior on width { NumberAnimation { duration: 200 } }
                Accessible.role: Accessible.Button
                Accessible.name: (index + 1) + " / " + carousel.shown.length
                Accessible.onPressAction: carousel.goTo(index)
                MouseArea {
                    anchors.fill: parent
                    anchors.margins: -4
                    cursorShape: Qt.PointingHandCursor
                    onClicked: carousel.goTo(parent.index)
                }
            }
        }
    }

    CornerMask { radius: 18 }

    FocusRing {}
}
