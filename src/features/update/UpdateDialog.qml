import QtQuick
import QtQuick.Controls.Basic
import Dovrek.Theme
import Dovrek.Widgets
import Dovrek.Update

// Offers an update of the client. A forced update cannot be dismissed; while
// the update runs nothing closes the dialog. On failure the dialog closes and
// `failed` carries the failure's text.
Dialog {
    id: dialog
    property var info: null
    readonly property bool forced: info !== null && info.forceUpdate
    property Item focusBefore: null
    signal failed(string message)

    // At most 400 wide, and never wider or taller than the window, which may
    // be the narrow compact strip (200 px at the least); what does not fit in
    // height scrolls above the buttons.
    readonly property real room: parent ? parent.width - 2 * margin : 400
    readonly property real margin: 12
    readonly property bool narrow: width < 400

    objectName: "updateDialog"
    anchors.centerIn: parent
    width: Math.min(400, room)
    height: parent ? Math.min(implicitHeight, parent.height - 2 * margin) : implicitHeight
    padding: narrow ? 14 : 22
    modal: true
    focus: true
    closePolicy: forced || service.updating ? Popup.NoAutoClose : (Popup.CloseOnEscape | Popup.CloseOnPressOutside)

    onInfoChanged: if (info !== null) service.info = info
    SelfUpdate {
        id: service
        onFailed: function(message) {
            dialog.failed(message)
            dialog.close()
        }
    }

    background: Rectangle {
        radius: 16
        color: AppTheme.colors.surface
        border.width: 1
        border.color: AppTheme.colors.border
    }

    // Everything takes the dialog's width, never the unwrapped width of a
    // long changelog.
    contentItem: Item {
        implicitWidth: dialog.availableWidth
        implicitHeight: body.implicitHeight + (buttons.visible ? 16 + buttons.implicitHeight : 0)

        Flickable {
            id: scroller
            objectName: "updateBody"
            width: dialog.availableWidth
            height: parent.height - (buttons.visible ? 16 + buttons.height : 0)
            contentWidth: width
            contentHeight: body.implicitHeight
            interactive: contentHeight > height
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            ScrollBar.vertical: ThemedScrollBar {}

            Column {
                id: body
                width: scroller.width
                spacing: 16
                Row {
                    width: parent.width
                    spacing: 14
                    Rectangle {
                        width: 48; height: 48; radius: 12
                        color: Qt.rgba(AppTheme.colors.accent.r, AppTheme.colors.accent.g, AppTheme.colors.accent.b, 0.15)
                        Icon { anchors.centerIn: parent; name: "system_update"; size: 26; color: AppTheme.colors.accent }
                    }
                    Column {
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width - 48 - parent.spacing
                        spacing: 2
                        Text {
                            objectName: "updateTitle"
                            width: parent.width
                            wrapMode: Text.Wrap
                            text: "Update Available"
                            Accessible.role: Accessible.Heading
                            Accessible.name: text
                            color: AppTheme.colors.textPrimary
                            font.family: AppTheme.fontFamily
                            font.pixelSize: 18
                            font.bold: true
                        }
                        Text {
                            objectName: "updateVersion"
                            width: parent.width
                            wrapMode: Text.WrapAnywhere
                            text: "Dovrek v" + (dialog.info ? dialog.info.version : "")
                            textFormat: Text.PlainText
                            color: AppTheme.colors.accentText
                            font: AppTheme.bodyMedium
                        }
                    }
                }
                Text {
                    objectName: "updateChangelog"
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    width: parent.width
                    visible: dialog.info !== null && dialog.info.changelog !== ""
                    text: dialog.info ? dialog.info.changelog : ""
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: AppTheme.colors.textSecondary
                    font: AppTheme.bodyMedium
                }
                Rectangle {
                    objectName: "updateForcedNotice"
                    width: parent.width
                    visible: dialog.forced
                    height: forcedText.implicitHeight + 20
                    radius: 8
                    color: Qt.rgba(AppTheme.colors.error.r, AppTheme.colors.error.g, AppTheme.colors.error.b, 0.12)
                    Row {
                        anchors.fill: parent
                        anchors.margins: 10
                        spacing: 8
                        Icon { name: "warning"; size: 18; color: AppTheme.colors.error }
                        Text {
                            id: forcedText
                            width: parent.width - 26
                            text: "This update is required to continue using Dovrek."
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                            wrapMode: Text.Wrap
                            color: AppTheme.colors.error
                            font: AppTheme.bodySmall
                        }
                    }
                }
                Column {
                    objectName: "updateProgress"
                    width: parent.width
                    spacing: 8
                    visible: service.updating
                    Rectangle {
                        width: parent.width; height: 6; radius: 3
                        color: AppTheme.colors.surfaceRaised
                        Rectangle {
                            width: parent.width * Math.max(0, Math.min(1, service.progress))
                            height: parent.height; radius: 3
                            color: AppTheme.colors.accent
                        }
                    }
                    Text {
                        objectName: "updateStatus"
                        width: parent.width
                        wrapMode: Text.Wrap
                        text: service.status
                        textFormat: Text.PlainText
                        color: AppTheme.colors.textSecondary
                        font: AppTheme.bodyMedium
                    }
                    Text {
                        width: parent.width
                        text: "The installer will launch automatically. Windows may ask for permission — click Yes to continue."
                        wrapMode: Text.Wrap
                        color: AppTheme.colors.textSecondary
                        font: AppTheme.bodySmall
                    }
                }
            }
        }

        // Side by side, or one above the other where two would not fit.
        Grid {
            id: buttons
            objectName: "updateButtons"
            anchors.bottom: parent.bottom
            width: dialog.availableWidth
            columns: dialog.narrow || dialog.forced ? 1 : 2
            spacing: 10
            visible: !service.updating
            Button {
                id: later
                objectName: "updateLater"
                visible: !dialog.forced
                width: buttons.columns === 1 ? parent.width : (parent.width - parent.spacing) / 2
                height: 42
                text: "Later"
                Accessible.name: text
                Accessible.onPressAction: clicked()
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                onClicked: dialog.close()
                contentItem: Text {
                    text: later.text
                    color: AppTheme.colors.textPrimary
                    font.family: AppTheme.fontFamily
                    font.pixelSize: 13
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                background: Rectangle {
                    radius: 8
                    color: later.hovered ? AppTheme.colors.surfaceHover : "transparent"
                    border.width: later.visualFocus ? 2 : 1
                    FocusRing { target: later }
                    border.color: later.visualFocus ? AppTheme.colors.textPrimary : AppTheme.colors.controlEdge
                }
            }
            PrimaryButton {
                id: updateNow
                objectName: "updateNow"
                width: buttons.columns === 1 ? parent.width : (parent.width - parent.spacing) / 2
                height: 42
                text: "Update Now"
                onClicked: service.apply()
            }
        }
    }

    onAboutToShow: focusBefore = parent && parent.Window.window ? parent.Window.window.activeFocusItem : null
    onOpened: updateNow.forceActiveFocus()
    onClosed: if (focusBefore) focusBefore.forceActiveFocus()
}
