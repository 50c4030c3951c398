import QtQuick
import QtQuick.Controls.Basic
import Dovrek.Theme
import Dovrek.Widgets
import Dovrek.Providers
import Dovrek.Home
import Dovrek.Purchase

// Buying one app at /purchase/{appId}: by card through the payment sheet, or
// by a QPay invoice whose payment is checked every few seconds. Leaving the
// page ends the session with it: no check and no dialog outlive it.
Rectangle {
    id: screen
    property string appId: ""
    readonly property AsyncApp cell: Catalog.appDetail(appId)
    readonly property var app: cell.hasData ? cell.app : null
    readonly property alias session: session

    color: AppTheme.colors.background
    Accessible.role: Accessible.Pane
    Accessible.name: app ? app.name + " худалдан авах" : ""

    // Escape goes back, as Alt+Left does. An open sheet or dialog takes
    // Escape first to close itself; a page on its way out leaves Escape to
    // the one coming back.
    Shortcut {
        sequence: "Escape"
        enabled: screen.visible && screen.StackView.status !== StackView.Deactivating
        onActivated: Navigation.pop()
    }

    PurchaseSession {
        id: session
        appId: screen.appId
        onPaid: successDialog.open()
    }

    Spinner {
        objectName: "purchaseLoading"
        anchors.centerIn: parent
        visible: screen.cell.isLoading
    }
    Text {
        objectName: "purchaseLoadError"
        anchors.centerIn: parent
        width: parent.width - 80
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        visible: screen.cell.hasError
        text: screen.cell.error
        textFormat: Text.PlainText
        color: AppTheme.colors.textSecondary
        font: AppTheme.bodyMedium
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    // Top bar: back, and the title.
    Rectangle {
        id: topBar
        visible: screen.app !== null
        width: parent.width
        height: 56
        color: AppTheme.colors.surface
        ToolButton {
            id: back
            objectName: "backButton"
            anchors.left: parent.left
            anchors.leftMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            width: 40
            height: 40
            ToolTip.visible: hovered
            ToolTip.text: "Back"
            Accessible.name: "Back"
            Accessible.onPressAction: clicked()
            onClicked: Navigation.pop()
            contentItem: Icon { name: "arrow_back"; size: 22; color: AppTheme.colors.textPrimary }
            background: Rectangle {
                radius: 20
                color: back.hovered ? AppTheme.colors.surfaceHover : "transparent"
                border.width: back.visualFocus ? 1 : 0
                FocusRing { target: back }
                border.color: AppTheme.colors.accent
            }
        }
        Text {
            objectName: "purchaseTitle"
            anchors.left: back.right
            anchors.leftMargin: 12
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            text: screen.app ? screen.app.name + " худалдан авах" : ""
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: AppTheme.colors.textPrimary
            font: AppTheme.titleLarge
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Divider { anchors.bottom: parent.bottom; width: parent.width }
    }

    Flickable {
        anchors.top: topBar.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        visible: screen.app !== null
        contentHeight: column.implicitHeight + 64
        clip: true
        ScrollBar.vertical: ThemedScrollBar {}

        Column {
            id: column
            y: 32
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(460, parent.width - 48)
            spacing: 18

            Row {
                spacing: 14
                Rectangle {
                    width: 56; height: 56; radius: 12
                    color: AppTheme.colors.surfaceRaised
                    Icon { anchors.centerIn: parent; name: "apps"; size: 30; color: AppTheme.colors.accent }
                }
                Column {
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 4
                    Text {
                        objectName: "purchaseAppName"
                        text: screen.app ? screen.app.name : ""
                        textFormat: Text.PlainText
                        color: AppTheme.colors.textPrimary
                        font: AppTheme.titleLarge
                    }
                    Text {
                        objectName: "purchasePrice"
                        text: screen.app ? screen.app.priceLabel : ""
                        textFormat: Text.PlainText
                        color: AppTheme.colors.success
                        font: AppTheme.titleMedium
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                }
            }
            Divider { width: parent.width }
            Text {
                text: "Төлбөрийн арга"
                color: AppTheme.colors.textPrimary
                font: AppTheme.titleMedium
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Row {
                width: parent.width
                spacing: 12
                MethodBtn {
                    objectName: "methodCard"
                    width: (parent.width - 12) / 2
                    label: "Карт"
                    icon: "credit_card"
                    selected: session.method === "card"
                    onTapped: session.selectCard()
                }
                MethodBtn {
                    objectName: "methodQPay"
                    width: (parent.width - 12) / 2
                    label: "QPay"
                    icon: "qr_code"
                    selected: session.method === "qpay"
                    onTapped: session.selectQPay()
                }
            }
            StripeForm {
                objectName: "stripeForm"
                visible: session.method === "card"
                width: parent.width
                busy: session.busy
                errorText: session.errorText
                cardLabel: session.cardLabel
                onPay: session.payWithCard()
            }
            QPayForm {
                objectName: "qpayForm"
                visible: session.method === "qpay"
                width: parent.width
                busy: session.busy
                errorText: session.errorText
                invoiceId: session.invoiceId
                qrCode: session.qrCode
                onCreate: session.createQPayInvoice()
            }
        }
    }

    PaymentSheet {
        session: session
        appName: screen.app ? screen.app.name : ""
        priceLabel: screen.app ? screen.app.priceLabel : ""
    }
    SuccessDialog { id: successDialog }
}
