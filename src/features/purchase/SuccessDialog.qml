import QtQuick
import QtQuick.Controls.Basic
import Dovrek.Theme
import Dovrek.Widgets
import Dovrek.Providers

// The purchase is done: leads to the library. Its button (focused when it
// opens, pressed by Enter) or Escape closes it.
Popup {
    id: dialog
    objectName: "successDialog"
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape
    onOpened: toLibrary.forceActiveFocus()
    // Centred on the page it belongs to.
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? Math.max(0, (parent.height - height) / 2) : 0
    width: 420
    padding: 24

    background: Rectangle {
        radius: 14
        color: AppTheme.colors.surface
        border.width: 1
        border.color: AppTheme.colors.border
    }

    contentItem: Column {
        spacing: 16
        Keys.onReturnPressed: toLibrary.clicked()
        Keys.onEnterPressed: toLibrary.clicked()
        Accessible.role: Accessible.Dialog
        Accessible.name: "Худалдан авалт амжиллаа!"
        Row {
            spacing: 10
            Icon { anchors.verticalCenter: parent.verticalCenter; name: "check_circle"; size: 26; color: AppTheme.colors.success }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "Худалдан авалт амжиллаа!"
                color: AppTheme.colors.textPrimary
                font: AppTheme.titleLarge
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
        }
        Text {
            width: parent.width
            wrapMode: Text.Wrap
            text: "Лиценз таны имэйлд илгээгдлээ. Номын санд очин суулгана уу."
            color: AppTheme.colors.textSecondary
            font: AppTheme.bodyMedium
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        PrimaryButton {
            id: toLibrary
            objectName: "toLibrary"
            anchors.right: parent.right
            text: "Номын санд очих"
            onClicked: {
                dialog.close()
                Navigation.go("/library")
            }
        }
    }
}
