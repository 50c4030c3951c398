import QtQuick
import QtQuick.Controls.Basic
import Dovrek.Theme
import Dovrek.Widgets
import Dovrek.Library

// The page at /library: the installed applications, then the licences of
// applications not installed here. Follows the database and the licences live.
Rectangle {
    id: screen
    readonly property var items: {
        Installs.revision
        return Installs.installed.hasData ? Installs.libraryItems() : []
    }

    color: AppTheme.colors.background
    Accessible.role: Accessible.Pane
    Accessible.name: "Номын сан"

    Text {
        id: title
        x: 32; y: 28
        text: "Номын сан"
        color: AppTheme.colors.textPrimary
        font: AppTheme.headlineMedium
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }

    Spinner {
        objectName: "libraryLoading"
        anchors.centerIn: parent
        visible: Installs.installed.isLoading
    }
    Text {
        objectName: "libraryError"
        anchors.centerIn: parent
        width: parent.width - 80
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        visible: Installs.installed.hasError
        text: "Failed to load library: " + Installs.installed.error
        textFormat: Text.PlainText
        color: AppTheme.colors.textSecondary
        font: AppTheme.bodyMedium
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    // Downloads cut off when the client last closed, offered to be continued.
    Column {
        id: kept
        objectName: "keptDownloads"
        anchors.top: title.bottom
        anchors.topMargin: KeptDownloads.items.length > 0 ? 20 : 0
        x: 32
        width: parent.width - 64
        spacing: 8
        Repeater {
            model: KeptDownloads.items
            delegate: Rectangle {
                required property var modelData
                width: kept.width
                height: 60
                radius: 10
                color: AppTheme.colors.surface
                border.width: 1
                border.color: AppTheme.colors.border
                Accessible.role: Accessible.ListItem
                Accessible.name: keptName.text + ", " + keptShare.text
                Column {
                    anchors.left: parent.left
                    anchors.leftMargin: 16
                    anchors.right: keptButtons.left
                    anchors.verticalCenter: parent.verticalCenter
                    Text {
                        id: keptName
                        width: parent.width
                        text: modelData.appName
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        color: AppTheme.colors.textPrimary
                        font: AppTheme.titleMedium
                    }
                    Text {
                        id: keptShare
                        text: modelData.percent >= 0 ? "Таталт тасалдсан: " + modelData.percent + "% татагдсан"
                                                     : "Таталт тасалдсан"
                        color: AppTheme.colors.textSecondary
                        font: AppTheme.bodySmall
                    }
                }
                Row {
                    id: keptButtons
                    anchors.right: parent.right
                    anchors.rightMargin: 12
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 8
                    FilledBtn {
                        objectName: "keptResume"
                        text: "Үргэлжлүүлэх"
                        iconName: "download"
                        fill: AppTheme.colors.accent
                        onClicked: KeptDownloads.resume(modelData.appId)
                    }
                    FilledBtn {
                        objectName: "keptDiscard"
                        text: "Болих"
                        outlined: true
                        textColor: AppTheme.colors.textSecondary
                        outline: AppTheme.colors.controlEdge
                        onClicked: KeptDownloads.discard(modelData.appId)
                    }
                }
            }
        }
    }

    Column {
        objectName: "libraryEmpty"
        anchors.centerIn: parent
        spacing: 8
        visible: Installs.installed.hasData && screen.items.length === 0 && KeptDownloads.items.length === 0
        Icon { anchors.horizontalCenter: parent.horizontalCenter; name: "library_books"; size: 64; color: AppTheme.colors.border }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Номын сан хоосон байна"
            color: AppTheme.colors.textSecondary
            font: AppTheme.titleMedium
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Дэлгүүрээс апп суулгана уу"
            color: AppTheme.colors.textSecondary
            font: AppTheme.bodySmall
        }
    }

    ListView {
        id: list
        objectName: "libraryList"
        anchors.top: kept.bottom
        anchors.topMargin: 20
        anchors.bottom: parent.bottom
        x: 32
        width: parent.width - 64
        visible: screen.items.length > 0
        clip: true
        spacing: 8
        bottomMargin: 24
        model: screen.items
        ScrollBar.vertical: ThemedScrollBar {}
        delegate: LibraryTile {
            required property var modelData
            width: list.width
            item: modelData
        }
    }
}
