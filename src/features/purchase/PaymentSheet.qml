import QtQuick
import QtQuick.Controls.Basic
import Dovrek.Theme
import Dovrek.Widgets
import Dovrek.Purchase

// The card payment sheet, always in the dark look: the merchant "Dovrek",
// the app and its price, the card fields with their errors, "Төлбөр батлах"
// (enabled while the card is valid) and "Болих", which closes the sheet as a
// cancel. The session clears the fields whenever the sheet closes.
Popup {
    id: sheet
    property PurchaseSession session: null
    property string appName: ""
    property string priceLabel: ""
    readonly property var dark: AppTheme.darkColors
    readonly property bool entering: session !== null && session.sheetStage === "entry"

    objectName: "paymentSheet"
    modal: true
    focus: true
    // Escape is "Болих": the sheet closes as a cancel.
    closePolicy: Popup.CloseOnEscape
    onClosed: if (session && session.sheetOpen) session.cancelSheet()
    // Centred on the page it belongs to.
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? Math.max(0, (parent.height - height) / 2) : 0
    width: 420
    padding: 24
    visible: session !== null && session.sheetOpen
    onOpened: numberField.focusField()

    background: Rectangle {
        radius: 14
        color: sheet.dark.surface
        border.width: 1
        border.color: sheet.dark.border
    }

    contentItem: Column {
        spacing: 14
        Accessible.role: Accessible.Dialog
        Accessible.name: "Dovrek"

        Row {
            width: parent.width
            spacing: 10
            Icon { anchors.verticalCenter: parent.verticalCenter; name: "lock"; size: 18; color: sheet.dark.textSecondary }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "Dovrek"
                color: sheet.dark.textPrimary
                font: AppTheme.titleLarge
            }
        }
        Item {
            width: parent.width
            height: Math.max(appText.implicitHeight, priceText.implicitHeight)
            Text {
                id: appText
                objectName: "sheetApp"
                anchors.left: parent.left
                anchors.right: priceText.left
                anchors.rightMargin: 12
                text: sheet.appName
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: sheet.dark.textSecondary
                font: AppTheme.bodyLarge
            }
            Text {
                id: priceText
                objectName: "sheetPrice"
                anchors.right: parent.right
                text: sheet.priceLabel
                textFormat: Text.PlainText
                color: sheet.dark.textPrimary
                font: AppTheme.titleMedium
            }
        }

        CardField {
            id: numberField
            objectName: "numberField"
            width: parent.width
            hint: "Картын дугаар"
            maximumLength: 23
            value: sheet.session ? sheet.session.card.number : ""
            error: sheet.session ? sheet.session.card.numberError : ""
            enabled: sheet.entering
            onEdited: function(text) { sheet.session.card.setNumber(text) }
        }
        Row {
            width: parent.width
            spacing: 12
            CardField {
                objectName: "expiryField"
                width: (parent.width - 12) / 2
                hint: "MM/YY"
                maximumLength: 5
                value: sheet.session ? sheet.session.card.expiry : ""
                error: sheet.session ? sheet.session.card.expiryError : ""
                enabled: sheet.entering
                onEdited: function(text) { sheet.session.card.setExpiry(text) }
            }
            CardField {
                objectName: "cvcField"
                width: (parent.width - 12) / 2
                hint: "CVC"
                maximumLength: 4
                secret: true
                value: sheet.session ? sheet.session.card.cvc : ""
                error: sheet.session ? sheet.session.card.cvcError : ""
                enabled: sheet.entering
                onEdited: function(text) { sheet.session.card.setCvc(text) }
            }
        }

        Row {
            objectName: "sheetWaiting"
            visible: sheet.session !== null && sheet.session.sheetStage === "authenticating"
            spacing: 10
            Spinner { anchors.verticalCenter: parent.verticalCenter; width: 16; height: 16 }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                width: sheet.availableWidth - 26
                wrapMode: Text.Wrap
                text: "Баталгаажуулалтыг хөтөч дээрээ дуусгана уу."
                color: sheet.dark.textSecondary
                font: AppTheme.bodyMedium
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }

        PrimaryButton {
            objectName: "confirmButton"
            width: parent.width
            height: 46
            text: "Төлбөр батлах"
            enabled: sheet.entering && sheet.session.card.valid
            fill: sheet.dark.successSolid
            fillHover: Qt.lighter(sheet.dark.successSolid, 1.1)
            fillDisabled: sheet.dark.surfaceRaised
            onClicked: sheet.session.confirmCard()
            contentItem: Item {
                Text {
                    anchors.centerIn: parent
                    visible: sheet.entering
                    objectName: "confirmLabel"
                    text: "Төлбөр батлах"
                    // Disabled: muted, still readable on the sheet's dark look.
                    color: parent.parent.enabled ? "white" : sheet.dark.textSecondary
                    font.family: AppTheme.fontFamily
                    font.pixelSize: 14
                    font.weight: Font.DemiBold
                }
                Spinner { anchors.centerIn: parent; visible: !sheet.entering; width: 20; height: 20; color: "white" }
            }
        }
        Button {
            id: cancelButton
            objectName: "cancelButton"
            width: parent.width
            height: 40
            text: "Болих"
            flat: true
            Accessible.name: text
            Accessible.onPressAction: clicked()
            onClicked: sheet.session.cancelSheet()
            contentItem: Text {
                text: cancelButton.text
                color: sheet.dark.textSecondary
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                font.family: AppTheme.fontFamily
                font.pixelSize: 14
            }
            background: Rectangle {
                radius: 8
                color: cancelButton.hovered ? sheet.dark.surfaceHover : "transparent"
                border.width: cancelButton.visualFocus ? 1 : 0
                FocusRing { target: cancelButton }
                border.color: sheet.dark.accent
            }
        }
    }
}
