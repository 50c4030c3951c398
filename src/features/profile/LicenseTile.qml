import QtQuick
import Dovrek.Theme
import Dovrek.Widgets
import Dovrek.Profile

// One licence: its key masked, and whether it is active.
Rectangle {
    id: tile
    property var license: null

    implicitHeight: 52
    radius: 8
    color: AppTheme.colors.surface
    border.width: 1
    border.color: AppTheme.colors.border

    Icon {
        id: keyIcon
        anchors.left: parent.left
        anchors.leftMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        name: "vpn_key"
        size: 18
        color: AppTheme.colors.accent
    }
    Text {
        objectName: "licenseKey"
        anchors.left: keyIcon.right
        anchors.leftMargin: 12
        anchors.right: status.left
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        text: tile.license ? ProfileText.mask(tile.license.licenseKey) : ""
        textFormat: Text.PlainText
        elide: Text.ElideRight
        color: AppTheme.colors.textPrimary
        font.family: "Courier New"
        font.pixelSize: 14
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    Text {
        id: status
        objectName: "licenseStatus"
        anchors.right: parent.right
        anchors.rightMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        text: tile.license && tile.license.isActive ? "Active" : "Inactive"
        color: tile.license && tile.license.isActive ? AppTheme.colors.success : AppTheme.colors.error
        font: AppTheme.bodyMedium
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
