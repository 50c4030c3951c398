import QtQuick
import QtQuick.Controls.Basic
import Dovrek.Theme
import Dovrek.Widgets
import Dovrek.Library
import Dovrek.Update

// The page at /updates: the client's own update on top, then the installed
// applications with a newer version, each with its own update button, and
// "Бүгдийг шинэчлэх" to start them all (downloads ahead, one installer at
// a time).
Rectangle {
    id: screen
    readonly property var rows: {
        Installs.revision
        return Installs.installed.hasData ? Installs.updateRows() : []
    }

    color: AppTheme.colors.background
    Accessible.role: Accessible.Pane
    Accessible.name: "Шинэчлэлтүүд"

    SelfUpdate { id: selfUpdate }
    Component.onCompleted: selfUpdate.check()

    Column {
        id: head
        x: 32; y: 28
        width: parent.width - 64
        spacing: 16
        Text {
            text: "Шинэчлэлтүүд"
            color: AppTheme.colors.textPrimary
            font: AppTheme.headlineMedium
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        SelfUpdateCard {
            objectName: "selfUpdateCard"
            width: parent.width
            service: selfUpdate
        }
        Divider { width: parent.width }
        Text {
            text: "Суулгасан аппууд"
            color: AppTheme.colors.textSecondary
            font.family: AppTheme.fontFamily
            font.pixelSize: 12
            font.weight: Font.DemiBold
        }
    }

    Item {
        anchors.top: head.bottom
        anchors.topMargin: 12
        anchors.bottom: parent.bottom
        x: 32
        width: parent.width - 64

        Spinner {
            objectName: "updatesLoading"
            anchors.centerIn: parent
            visible: Installs.installed.isLoading
        }
        Text {
            objectName: "updatesError"
            anchors.centerIn: parent
            visible: Installs.installed.hasError
            text: "Алдаа гарлаа"
            color: AppTheme.colors.textSecondary
            font: AppTheme.bodyMedium
        }
        Column {
            objectName: "updatesNone"
            anchors.centerIn: parent
            spacing: 8
            visible: Installs.installed.hasData && screen.rows.length === 0
            Icon { anchors.horizontalCenter: parent.horizontalCenter; name: "check_circle"; size: 56; color: AppTheme.colors.success }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Бүх апп шинэчлэгдсэн байна"
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                color: AppTheme.colors.textPrimary
                font: AppTheme.titleMedium
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Одоогоор шинэчлэх зүйл байхгүй"
                color: AppTheme.colors.textSecondary
                font: AppTheme.bodySmall
            }
        }
        Item {
            id: countRow
            width: parent.width
            height: 36
            visible: screen.rows.length > 0
            Text {
                objectName: "updatesCount"
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                anchors.verticalCenter: parent.verticalCenter
                text: screen.rows.length + " шинэчлэлт байна"
                color: AppTheme.colors.textSecondary
                font: AppTheme.bodySmall
            }
            ActionBtn {
                objectName: "updateAll"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                visible: screen.rows.length >= 2
                enabled: Installs.canUpdateAll
                text: "Бүгдийг шинэчлэх"
                fill: AppTheme.colors.success
                onClicked: Installs.updateAll()
            }
        }
        ListView {
            id: list
            objectName: "updatesList"
            anchors.top: countRow.bottom
            anchors.topMargin: 8
            anchors.bottom: parent.bottom
            width: parent.width
            visible: screen.rows.length > 0
            clip: true
            spacing: 8
            model: screen.rows
            ScrollBar.vertical: ThemedScrollBar {}
            // Tab walks the rows' buttons: the row in focus comes into view
            // with the one after it, so that the next Tab finds that row made
            // (rows beyond the edge are made only as they scroll in).
            function reveal(item) {
                let row = item
                while (row && row.parent !== list.contentItem)
                    row = row.parent
                if (!row || row.index === undefined)
                    return
                positionViewAtIndex(Math.min(row.index + 1, count - 1), ListView.Contain)
                positionViewAtIndex(row.index, ListView.Contain)
            }
            Connections {
                target: list.Window.window
                function onActiveFocusItemChanged() { list.reveal(list.Window.activeFocusItem) }
            }
            delegate: UpdateRow {
                required property var modelData
                required property int index
                width: list.width
                row: modelData
            }
        }
    }
}
