import QtQuick
import Dovrek.Theme
import Dovrek.Widgets
import Dovrek.Providers
import Dovrek.Downloads
import Dovrek.Shell

// The shell's title bar: logo, name, version, the search field in expanded
// mode, "Таталтууд" with the number of installs while any runs or waits, the
// theme switch and the window buttons. Dragging it moves the window.
Rectangle {
    id: bar
    property real faded: 0
    property bool expanded: false
    readonly property Item searchField: searchLoader.item
    signal downloadsRequested()

    height: 40
    color: AppTheme.colors.surface

    MouseArea {
        anchors.fill: parent
        onPressed: WindowManager.startDrag(bar.Window.window)
        onDoubleClicked: {}
    }

    Row {
        id: brand
        anchors.left: parent.left
        anchors.leftMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8
        Image {
            anchors.verticalCenter: parent.verticalCenter
            width: 20; height: 20
            source: "qrc:/assets/images/logo.png"
            // Decoded at the size shown rather than mipmapped at first frame.
            sourceSize: Qt.size(width, height)
            fillMode: Image.PreserveAspectFit
            smooth: true
            Accessible.ignored: true
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: "DOVREK"
            color: AppTheme.colors.textPrimary
            font.family: AppTheme.fontFamily
            font.pixelSize: 12
            font.weight: Font.ExtraBold
            font.letterSpacing: 3
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            visible: Router.appVersion !== ""
            text: "v" + Router.appVersion
            color: AppTheme.colors.textSecondary
            font.family: AppTheme.fontFamily
            font.pixelSize: 10
        }
    }

    // In compact mode the field is removed, so its text is lost.
    Loader {
        id: searchLoader
        anchors.left: brand.right
        anchors.leftMargin: 24
        anchors.right: buttons.left
        anchors.rightMargin: 24
        anchors.verticalCenter: parent.verticalCenter
        active: bar.expanded
        opacity: bar.faded
        source: "qrc:/Dovrek/Shell/TitleSearch.qml"

    }

    Row {
        id: buttons
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        spacing: 4
        Rectangle {
            id: downloadsIndicator
            objectName: "downloadsIndicator"
            readonly property bool hovered: downloadsMouse.containsMouse
            anchors.verticalCenter: parent.verticalCenter
            visible: Downloads.activeCount > 0
            width: downloadsRow.implicitWidth + 20
            height: 32
            radius: 16
            color: hovered ? AppTheme.colors.surfaceHover : AppTheme.colors.surfaceRaised
            activeFocusOnTab: true
            border.width: activeFocus ? 1 : 0
            border.color: AppTheme.colors.accent
            Accessible.role: Accessible.Button
            Accessible.name: "Таталтууд"
            Accessible.onPressAction: bar.downloadsRequested()
            Keys.onReturnPressed: bar.downloadsRequested()
            Keys.onEnterPressed: bar.downloadsRequested()
            Keys.onSpacePressed: bar.downloadsRequested()
            Row {
                id: downloadsRow
                anchors.centerIn: parent
                spacing: 4
                Icon { anchors.verticalCenter: parent.verticalCenter; name: "download"; size: 17; color: AppTheme.colors.accent }
                Text {
                    objectName: "downloadsCount"
                    anchors.verticalCenter: parent.verticalCenter
                    text: Downloads.activeCount
                    color: AppTheme.colors.textPrimary
                    font: AppTheme.bodySmall
                }
            }
            MouseArea {
                id: downloadsMouse
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: bar.downloadsRequested()
            }
        }
        ThemeToggleBtn {
            anchors.verticalCenter: parent.verticalCenter
        }
        Item { width: 4; height: 1 }
        WinBtn {
            icon: "remove"
            label: "Minimize"
            hoverColor: Qt.rgba(AppTheme.colors.border.r, AppTheme.colors.border.g, AppTheme.colors.border.b, 0.45)
            onActivated: WindowManager.minimize(bar.Window.window)
        }
        WinBtn {
            icon: "close"
            label: "Close"
            objectName: "closeButton"
            hoverColor: "#C42B1C"
            // Only hides (or minimises without a tray): the program lives on.
            onActivated: WindowManager.closeToBackground(bar.Window.window)
        }
    }
}
