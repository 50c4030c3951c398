import QtQuick
import Dovrek.Theme

// The user's role in upper case, coloured by role: admin red, developer
// green, anyone else grey.
Rectangle {
    id: badge
    property var user: null
    readonly property string kind: !user ? "" : user.isAdmin ? "admin" : user.isDeveloper ? "developer" : "other"
    readonly property color textColor: kind === "admin" ? "#E74C3C"
                                      : kind === "developer" ? AppTheme.colors.success
                                      : AppTheme.colors.textSecondary

    implicitWidth: label.implicitWidth + 16
    implicitHeight: label.implicitHeight + 6
    radius: 6
    color: kind === "admin" ? Qt.rgba(0xE7 / 255, 0x4C / 255, 0x3C / 255, 0.15)
         : kind === "developer" ? Qt.rgba(AppTheme.colors.successSolid.r, AppTheme.colors.successSolid.g, AppTheme.colors.successSolid.b, 0.15)
         : AppTheme.colors.surfaceRaised
    border.width: 1
    border.color: kind === "admin" ? Qt.rgba(0xE7 / 255, 0x4C / 255, 0x3C / 255, 0.4)
                : kind === "developer" ? Qt.rgba(AppTheme.colors.successSolid.r, AppTheme.colors.successSolid.g, AppTheme.colors.successSolid.b, 0.4)
                : AppTheme.colors.border

    Text {
        id: label
        objectName: "roleText"
        anchors.centerIn: parent
        text: badge.user ? badge.user.role.toUpperCase() : ""
        textFormat: Text.PlainText
        color: badge.textColor
        font.family: AppTheme.fontFamily
        font.pixelSize: 11
        font.weight: Font.Bold
        font.letterSpacing: 1
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
