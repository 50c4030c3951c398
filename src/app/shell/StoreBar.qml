import QtQuick
import Dovrek.Theme
import Dovrek.Widgets
import Dovrek.Providers

// A quiet strip while the secure store is locked or not there: the screens
// stay as they are and the store is asked again.
Rectangle {
    id: storeBar
    // The main window's content fills the window.
    width: Math.min(Window.width - 32, storeRow.implicitWidth + 32)
    height: storeRow.implicitHeight + 16
    radius: 8
    color: AppTheme.colors.surfaceRaised
    border.color: AppTheme.colors.border
    Accessible.role: Accessible.StatusBar
    Accessible.name: SecureStore.notice

    Row {
        id: storeRow
        anchors.centerIn: parent
        spacing: 12
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: SecureStore.notice
            textFormat: Text.PlainText
            color: AppTheme.colors.textSecondary
            font.family: AppTheme.fontFamily
            font.pixelSize: 12
        }
        PrimaryButton {
            anchors.verticalCenter: parent.verticalCenter
            text: "Дахин оролдох"
            topPadding: 6
            bottomPadding: 6
            onClicked: SecureStore.retry()
        }
    }
}
