import QtQuick
import Dovrek.Widgets
import Dovrek.Update

// The main window's one update dialog, opened for each offer that Bootstrap's
// checks make while it is closed; a later offer while it is open updates it.
Item {
    id: host
    anchors.fill: parent

    function sync() {
        if (!UpdateOffers.pending)
            return
        dialogLoader.active = true
        const dialog = dialogLoader.item.dialog
        if (!dialog.visible)
            dialog.open()
    }

    // The dialog is made with the first offer, not with the window: most
    // starts have none, and the first frame does not wait for it.
    Loader {
        id: dialogLoader
        anchors.fill: parent
        active: false
        sourceComponent: Item {
            readonly property alias dialog: dialog
            UpdateDialog {
                id: dialog
                info: UpdateOffers.pending ? UpdateOffers.offer : null
                onClosed: UpdateOffers.dismiss()
                onFailed: function(message) { failure.show("Update failed: " + message) }
            }
        }
    }
    Connections {
        target: UpdateOffers
        function onOfferChanged() { host.sync() }
    }
    Component.onCompleted: sync()

    // Not the theme's red: the same fixed red in both looks.
    MessageBar { id: failure; color: "#EF4444" }
}
