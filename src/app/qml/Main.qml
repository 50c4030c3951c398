import QtQuick
import Dovrek.Shell
import Dovrek.Update

Window {
    id: root

    property string appVersion: ""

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
    UpdateDialogHost {}
}
