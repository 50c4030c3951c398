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

    // A quiet strip while the secure store is locked or not there. Loaded by
    // address when it shows: its button would load Qt Quick Controls before
    // the first frame of every start.
    Loader {
        anchors.top: parent.top
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.topMargin: 8
        z: 1000
        active: SecureStore.unreachable
        source: "qrc:/Dovrek/Shell/StoreBar.qml"
    }
}
