import QtQuick
import Dovrek.Theme
import Dovrek.Widgets
import Dovrek.Providers
import Dovrek.Shell

// The root of the main window: the sign-in screen or the shell, as the
// router says. Every restart of the router (a change of the sign-in state)
// starts over with new screens and a new shell.
Rectangle {
    id: app
    readonly property bool inShell: Router.current.inShell === true

    color: AppTheme.colors.background

    Connections {
        target: Router
        function onRestarted() {
            content.active = false
            content.active = true
        }
    }

    // Loaded by address, so that the sign-in screen does not load the
    // store's modules and the first frame comes sooner.
    Loader {
        id: content
        anchors.fill: parent
        source: app.inShell ? "qrc:/Dovrek/Shell/AppShell.qml" : "qrc:/Dovrek/Auth/AuthScreen.qml"
    }

    MessageBar { id: messages }
    Connections {
        target: Messenger
        function onMessage(text, millis) { messages.show(text, millis) }
    }
    // Told once: the local database was set aside as damaged, or this
    // session's data cannot be saved.
    function showLocalData() {
        if (LocalData.text !== "")
            messages.show(LocalData.text, 15000)
    }
    Connections {
        target: LocalData
        function onChanged() { app.showLocalData() }
    }
    Component.onCompleted: showLocalData()

    // A quiet strip while the secure store is locked or not there: the
    // screens stay as they are and the store is asked again.
    Rectangle {
        id: storeBar
        visible: SecureStore.unreachable
        anchors.top: parent.top
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.topMargin: 8
        width: Math.min(parent.width - 32, storeRow.implicitWidth + 32)
        height: storeRow.implicitHeight + 16
        radius: 8
        color: AppTheme.colors.surfaceRaised
        border.color: AppTheme.colors.border
        z: 1000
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
}
