import QtQuick
import QtQuick.Controls.Basic
import Dovrek.Theme
import Dovrek.Widgets

// The QPay form: the button that makes an invoice, then the invoice's QR
// code (the QR glyph when it has no picture) while the payment is awaited.
Column {
    id: form
    property string invoiceId: ""
    property string qrCode: ""
    property bool busy: false
    property string errorText: ""
    signal create()

    spacing: 14

    PrimaryButton {
        objectName: "qpayCreate"
        visible: form.invoiceId === ""
        width: parent.width
        height: 48
        text: "QPay QR код үүсгэх"
        enabled: !form.busy
        fill: "#0066CC"
        fillHover: "#1A7AE0"
        onClicked: form.create()
        contentItem: Item {
            Row {
                anchors.centerIn: parent
                spacing: 8
                visible: !form.busy
                Icon { anchors.verticalCenter: parent.verticalCenter; name: "qr_code"; size: 18; color: "white" }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "QPay QR код үүсгэх"
                    color: "white"
                    font.family: AppTheme.fontFamily
                    font.pixelSize: 14
                    font.weight: Font.DemiBold
                }
            }
            Spinner { anchors.centerIn: parent; visible: form.busy; width: 20; height: 20 }
        }
    }

    Text {
        objectName: "qpayError"
        width: parent.width
        visible: form.errorText !== ""
        text: form.errorText
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: AppTheme.colors.error
        font: AppTheme.bodyMedium
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    Column {
        objectName: "qpayInvoice"
        visible: form.invoiceId !== ""
        width: parent.width
        spacing: 14
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "QPay QR кодоо уншуулна уу"
            color: AppTheme.colors.textPrimary
            font: AppTheme.titleMedium
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 220
            height: 220
            radius: 8
            color: "white"
            NetImage {
                id: qrImage
                objectName: "qrImage"
                anchors.fill: parent
                anchors.margins: 8
                fillMode: Image.PreserveAspectFit
                mipmap: false
                smooth: false
                address: form.qrCode
                visible: ready
            }
            Icon {
                objectName: "qrGlyph"
                anchors.centerIn: parent
                visible: !qrImage.ready
                name: "qr_code"
                size: 160
                color: "black"
            }
        }
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 10
            Spinner { anchors.verticalCenter: parent.verticalCenter; width: 16; height: 16 }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "Төлбөр хүлээж байна..."
                color: AppTheme.colors.textSecondary
                font: AppTheme.bodyMedium
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
        Text {
            objectName: "invoiceLine"
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Invoice: " + form.invoiceId
            textFormat: Text.PlainText
            color: AppTheme.colors.textSecondary
            font: AppTheme.bodySmall
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
}
