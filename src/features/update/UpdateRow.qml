import QtQuick
import Dovrek.Theme
import Dovrek.Widgets
import Dovrek.Downloads
import Dovrek.Library

// One installed application with a newer version: its versions, and its
// update button or the progress of its update.
Rectangle {
    id: item
    property var row: ({})
    readonly property bool busy: installListener.active

    InstallListener {
        id: installListener
        appId: item.row.appId !== undefined ? item.row.appId : ""
    }

    // Taller while the progress, with its speed line, is shown.
    implicitHeight: Math.max(68, texts.implicitHeight + 24)
    radius: 12
    color: AppTheme.colors.surface
    border.width: 1
    border.color: AppTheme.colors.border
    Accessible.role: Accessible.ListItem
    Accessible.name: row.name

    Column {
        id: texts
        anchors.left: parent.left
        anchors.leftMargin: 16
        anchors.right: button.left
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        spacing: 4
        Text {
            objectName: "updateRowName"
            width: parent.width
            text: item.row.name
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: AppTheme.colors.textPrimary
            font.family: AppTheme.fontFamily
            font.pixelSize: 14
            font.weight: Font.DemiBold
        }
        Text {
            objectName: "updateRowVersions"
            text: item.row.version + " → " + item.row.latestVersion
            textFormat: Text.PlainText
            color: AppTheme.colors.textSecondary
            font: AppTheme.bodySmall
        }
        UpdateHoldActions {
            objectName: "updateRowHold"
            visible: !item.busy
            appId: item.row.appId !== undefined ? item.row.appId : ""
            version: item.row.latestVersion ? item.row.latestVersion : ""
        }
        JobProgress {
            objectName: "updateRowProgress"
            visible: item.busy
            width: Math.min(parent.width, 360)
            barHeight: 4
            listener: installListener
        }
    }
    ActionBtn {
        id: button
        objectName: "updateRowButton"
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        visible: !item.busy
        text: "Шинэчлэх"
        fill: AppTheme.colors.success
        onClicked: if (!installListener.active) Downloads.startUpdate(item.row.updateRequest)
    }
}
