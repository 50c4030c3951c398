import QtQuick
import QtQuick.Controls.Basic
import Dovrek.Theme
import Dovrek.Widgets
import Dovrek.Downloads
import Dovrek.Library

// The page at /downloads, "Таталтууд": every install under way or waiting
// for its turn, in the order it was started, with its phase, progress, speed
// and time left; "Болих" calls one off and "Бүгдийг болих" all of them.
// "Татах хурдны хязгаар" sets the most they may use together.
Rectangle {
    id: screen
    color: AppTheme.colors.background
    Accessible.role: Accessible.Pane
    Accessible.name: "Таталтууд"

    Item {
        id: head
        x: 32; y: 28
        width: parent.width - 64
        height: 40
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: "Таталтууд"
            color: AppTheme.colors.textPrimary
            font: AppTheme.headlineMedium
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Row {
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            spacing: 12
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "Татах хурдны хязгаар"
                color: AppTheme.colors.textSecondary
                font: AppTheme.bodySmall
                Accessible.ignored: true
            }
            SpeedLimitBox { anchors.verticalCenter: parent.verticalCenter }
            ActionBtn {
                objectName: "cancelAllDownloads"
                anchors.verticalCenter: parent.verticalCenter
                visible: list.count > 0
                text: "Бүгдийг болих"
                fill: AppTheme.colors.error
                onClicked: Downloads.cancelAll()
            }
        }
    }

    // Paused, or cut off by a closed client: each goes on from where it
    // stopped.
    Column {
        id: kept
        objectName: "keptList"
        anchors.top: head.bottom
        anchors.topMargin: 16
        x: 32
        width: parent.width - 64
        spacing: 8
        Repeater {
            model: KeptDownloads.items
            Rectangle {
                required property var modelData
                width: kept.width
                height: 56
                radius: 12
                color: AppTheme.colors.surface
                border.width: 1
                border.color: AppTheme.colors.border
                Accessible.role: Accessible.ListItem
                Accessible.name: modelData.appName
                Text {
                    anchors.left: parent.left
                    anchors.leftMargin: 16
                    anchors.right: resume.left
                    anchors.rightMargin: 16
                    anchors.verticalCenter: parent.verticalCenter
                    text: modelData.percent >= 0 ? modelData.appName + " · " + modelData.percent + "%"
                                                 : modelData.appName
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: AppTheme.colors.textPrimary
                    font: AppTheme.bodyMedium
                }
                ActionBtn {
                    id: resume
                    objectName: "keptResume"
                    anchors.right: parent.right
                    anchors.rightMargin: 16
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Үргэлжлүүлэх"
                    onClicked: KeptDownloads.resume(modelData.appId)
                }
            }
        }
    }

    Text {
        objectName: "downloadsNone"
        anchors.centerIn: parent
        visible: list.count === 0 && KeptDownloads.items.length === 0
        text: "Татаж буй апп алга"
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        color: AppTheme.colors.textSecondary
        font: AppTheme.bodyMedium
    }

    ListView {
        id: list
        objectName: "downloadsList"
        anchors.top: kept.bottom
        anchors.topMargin: kept.height > 0 ? 8 : 0
        anchors.bottom: parent.bottom
        x: 32
        width: parent.width - 64
        clip: true
        spacing: 8
        model: Downloads.list
        ScrollBar.vertical: ThemedScrollBar {}
        delegate: Rectangle {
            id: row
            required property string appId
            required property string appName
            width: list.width
            implicitHeight: Math.max(68, texts.implicitHeight + 24)
            radius: 12
            color: AppTheme.colors.surface
            border.width: 1
            border.color: AppTheme.colors.border
            Accessible.role: Accessible.ListItem
            Accessible.name: appName

            InstallListener { id: install; appId: row.appId }

            Column {
                id: texts
                anchors.left: parent.left
                anchors.leftMargin: 16
                anchors.right: cancel.left
                anchors.rightMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                spacing: 4
                Text {
                    objectName: "downloadName"
                    width: parent.width
                    text: row.appName
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: AppTheme.colors.textPrimary
                    font.family: AppTheme.fontFamily
                    font.pixelSize: 14
                    font.weight: Font.DemiBold
                }
                JobProgress {
                    objectName: "downloadProgress"
                    width: parent.width
                    barHeight: 4
                    cancelShown: false
                    emptyStatus: "..."
                    listener: install
                }
            }
            ActionBtn {
                id: cancel
                objectName: "cancelDownload"
                anchors.right: parent.right
                anchors.rightMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                enabled: install.cancellable
                text: "Болих"
                fill: AppTheme.colors.surfaceRaised
                textColor: AppTheme.colors.textPrimary
                onClicked: install.cancel()
            }
        }
    }
}
