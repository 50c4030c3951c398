import QtQuick
import QtQuick.Controls.Basic
import Dovrek.Theme
import Dovrek.Widgets

// The card form: the framed card box (the card the sheet holds, once it
// holds one), the last failure, and "Төлөх".
Column {
    id: form
    property bool busy: false
    property string errorText: ""
    property string cardLabel: ""
    signal pay()

    spacing: 12

    Rectangle {
        objectName: "cardBox"
        width: parent.width
        height: 52
        radius: 8
        color: AppTheme.colors.surface
        border.width: 1
        border.color: AppTheme.colors.controlEdge
        Row {
            anchors.left: parent.left
            anchors.leftMargin: 14
            anchors.verticalCenter: parent.verticalCenter
            spacing: 10
            Icon {
                anchors.verticalCenter: parent.verticalCenter
                name: "credit_card"
                size: 20
                color: AppTheme.colors.textSecondary
            }
            Text {
                objectName: "cardLabel"
                anchors.verticalCenter: parent.verticalCenter
                text: form.cardLabel !== "" ? form.cardLabel : "•••• •••• •••• ••••"
                textFormat: Text.PlainText
                color: form.cardLabel !== "" ? AppTheme.colors.textPrimary : AppTheme.colors.textSecondary
                font.family: "Courier New"
                font.pixelSize: 15
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }
    Text {
        objectName: "cardError"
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
    PrimaryButton {
        objectName: "payButton"
        width: parent.width
        height: 48
        text: "Төлөх"
        enabled: !form.busy
        fill: AppTheme.colors.successSolid
        fillHover: Qt.lighter(AppTheme.colors.successSolid, 1.1)
        onClicked: form.pay()
        contentItem: Item {
            Text {
                anchors.centerIn: parent
                visible: !form.busy
                text: "Төлөх"
                color: "white"
                font.family: AppTheme.fontFamily
                font.pixelSize: 14
                font.weight: Font.DemiBold
            }
            Spinner {
                anchors.centerIn: parent
                visible: form.busy
                width: 20
                height: 20
            }
        }
    }
}
