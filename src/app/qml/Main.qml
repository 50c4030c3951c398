import QtQuick
import Dovrek.Shell

Window {
    id: root

    property string appVersion: ""
    // Set once the first frame is on screen (main.cpp).
    property bool started: false

    width: 1280
    height: 800
    minimumWidth: 900
    minimumHeight: 600
    // Centred once; the shell moves the window afterwards.
    Component.onCompleted: {
        x = (Screen.width - width) / 2
        y = (Screen.height - height) / 2
    }
    title: "Dovrek"
    color: "transparent"

    DovrekApp {
        anchors.fill: parent
    }
    // The update offers come from checks that follow the first frame, and the
    // host and its dialog load Qt Quick Controls: loaded after that frame.
    Loader {
        anchors.fill: parent
        active: root.started
        source: "qrc:/Dovrek/Update/UpdateDialogHost.qml"
    }
}
