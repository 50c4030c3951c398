import QtQuick
import Dovrek.Theme
import Dovrek.Widgets
import Dovrek.Home

// Shown in place of an empty grid.
Column {
    property string search: ""

    spacing: 10
    Rectangle {
        anchors.horizontalCenter: parent.horizontalCenter
        width: 72; height: 72; radius: 36
        color: AppTheme.colors.surfaceRaised
        Icon { anchors.centerIn: parent; name: "search_off"; size: 34; color: AppTheme.colors.textSecondary }
    }
    Text {
        objectName: "emptyTitle"
        anchors.horizontalCenter: parent.horizontalCenter
        text: HomeText.emptyTitle(search)
        textFormat: Text.PlainText
        color: AppTheme.colors.textPrimary
        font: AppTheme.titleLarge
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    Text {
        anchors.horizontalCenter: parent.horizontalCenter
        text: HomeText.emptyHint()
        color: AppTheme.colors.textSecondary
        font: AppTheme.bodyMedium
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
