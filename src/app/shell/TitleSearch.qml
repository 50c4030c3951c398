import QtQuick
import Dovrek.Home

// The title bar's catalogue search field, centred in the space it is given.
Item {
    implicitHeight: 30
    SearchField {
        objectName: "searchField"
        anchors.centerIn: parent
        width: Math.min(parent.width, 560)
        height: 30
    }
}
