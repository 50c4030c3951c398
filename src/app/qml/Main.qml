import QtQuick
import Dovrek.Theme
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
    // Opaque, like everything drawn in it: a window with an alpha channel
    // costs more to draw and to put on screen.
    color: AppTheme.colors.background

    DovrekApp {
        anchors.fill: parent
    }
    UpdateDialogHost {}
}
