import QtQuick
import QtQuick.Controls.Basic
import Dovrek.Theme
import Dovrek.Widgets
import Dovrek.Update

// The client itself on the updates screen: its version, whether a newer one
// exists, and the button that applies it.
Rectangle {
    id: card
    property SelfUpdate service: null
    readonly property bool offered: service !== null && !service.checking && service.hasUpdate

    implicitHeight: column.implicitHeight + 32
    radius: 14
    color: AppTheme.colors.surface
    border.width: 1
    border.color: offered ? Qt.rgba(AppTheme.colors.accent.r, AppTheme.colors.accent.g, AppTheme.colors.accent.b, 0.5)
                          : AppTheme.colors.border

    Column {
        id: column
        x: 16; y: 16
        width: parent.width - 32
        spacing: 12
        Item {
            width: parent.width
            height: 48
            Rectangle {
                id: glyph
                width: 48; height: 48; radius: 12
                color: Qt.rgba(AppTheme.colors.accent.r, AppTheme.colors.accent.g, AppTheme.colors.accent.b, 0.15)
                Icon { anchors.centerIn: parent; name: "storefront"; size: 26; color: AppTheme.colors.accent }
            }
            Column {
                anchors.left: glyph.right
                anchors.leftMargin: 14
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2
                Text {
                    text: "Dovrek"
                    color: AppTheme.colors.textPrimary
                    font.family: AppTheme.fontFamily
                    font.pixelSize: 15
                    font.weight: Font.DemiBold
                }
                Text {
                    objectName: "selfVersion"
                    text: card.service.checking ? "Шалгаж байна..."
                          : card.service.currentVersion !== "" ? "v" + card.service.currentVersion : ""
                    textFormat: Text.PlainText
                    color: AppTheme.colors.textSecondary
                    font: AppTheme.bodySmall
                }
            }
            Spinner {
                objectName: "selfChecking"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: 22; height: 22
                visible: card.service.checking
            }
            PrimaryButton {
                objectName: "selfUpdateButton"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                visible: card.offered && !card.service.updating
                text: "v" + card.service.info.version + " болгох"
                onClicked: card.service.apply()
            }
            Row {
                objectName: "selfUpToDate"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                spacing: 6
                visible: !card.service.checking && !card.service.updating && !card.service.hasUpdate
                Icon { anchors.verticalCenter: parent.verticalCenter; name: "check_circle"; size: 18; color: AppTheme.colors.success }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Шинэчлэгдсэн"
                    color: AppTheme.colors.success
                    font: AppTheme.bodyMedium
                }
                ToolButton {
                    id: recheck
                    objectName: "selfRecheck"
                    width: 30; height: 30
                    text: "Дахин шалгах"
                    display: AbstractButton.IconOnly
                    ToolTip.visible: hovered || visualFocus
                    ToolTip.text: text
                    Accessible.name: text
                    Accessible.onPressAction: clicked()
                    Keys.onReturnPressed: clicked()
                    Keys.onEnterPressed: clicked()
                    // The installed apps are checked again with the client.
                    onClicked: {
                        card.service.check()
                        AppUpdates.check()
                    }
                    contentItem: Icon { name: "refresh"; size: 18; color: AppTheme.colors.textSecondary }
                    background: Rectangle {
                        radius: 15
                        color: recheck.hovered ? AppTheme.colors.surfaceHover : "transparent"
                        border.width: recheck.visualFocus ? 2 : 0
                        FocusRing { target: recheck }
                        border.color: AppTheme.colors.textPrimary
                    }
                }
            }
        }
        Rectangle {
            objectName: "selfNote"
            width: parent.width
            visible: card.offered && !card.service.updating
            height: note.implicitHeight + 20
            radius: 8
            color: Qt.rgba(AppTheme.colors.accent.r, AppTheme.colors.accent.g, AppTheme.colors.accent.b, 0.1)
            Row {
                anchors.fill: parent
                anchors.margins: 10
                spacing: 8
                Icon { name: "new_releases"; size: 18; color: AppTheme.colors.accent }
                Text {
                    id: note
                    objectName: "selfNoteText"
                    width: parent.width - 26
                    text: card.service.info.changelog !== "" ? card.service.info.changelog
                          : "v" + card.service.info.version + " хувилбар гарсан байна"
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: AppTheme.colors.textPrimary
                    font: AppTheme.bodySmall
                }
            }
        }
        Column {
            width: parent.width
            spacing: 6
            visible: card.service.updating
            Rectangle {
                width: parent.width; height: 6; radius: 3
                color: AppTheme.colors.surfaceRaised
                Rectangle {
                    width: parent.width * Math.max(0, Math.min(1, card.service.progress))
                    height: parent.height; radius: 3
                    color: AppTheme.colors.accent
                }
            }
            Text {
                text: card.service.status
                textFormat: Text.PlainText
                color: AppTheme.colors.textSecondary
                font: AppTheme.bodySmall
            }
        }
    }
}
