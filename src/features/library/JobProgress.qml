import QtQuick
import QtQuick.Controls.Basic
import Dovrek.Theme
import Dovrek.Widgets
import Dovrek.Downloads
import Dovrek.Library

// The progress of one install: a bar, the step text, the speed and time left
// on a line of their own, and a cancel button while the install can still be
// called off. Nothing is cut off: a line too long for the width wraps. The
// step's words come from its phase (InstallText).
Item {
    id: view
    property InstallListener listener: null
    property int barHeight: 6
    property string emptyStatus: "Суулгаж байна..."
    // False where the view has a cancel button of its own.
    property bool cancelShown: true

    implicitWidth: 180
    implicitHeight: column.implicitHeight
    Accessible.role: Accessible.ProgressBar
    Accessible.name: rateText.text === "" ? statusText.text : statusText.text + "  " + rateText.text

    Column {
        id: column
        width: parent.width
        spacing: 4
        Row {
            width: parent.width
            spacing: 6
            Rectangle {
                objectName: "progressBar"
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - (cancelButton.visible ? cancelButton.width + parent.spacing : 0)
                       - (pauseButton.visible ? pauseButton.width + parent.spacing : 0)
                height: view.barHeight
                radius: height / 2
                color: AppTheme.colors.surfaceRaised
                Rectangle {
                    objectName: "progressFill"
                    width: parent.width * Math.max(0, Math.min(1, view.listener ? view.listener.progress : 0))
                    height: parent.height
                    radius: parent.radius
                    color: AppTheme.colors.accent
                }
            }
            ActionBtn {
                id: pauseButton
                objectName: "pauseDownload"
                anchors.verticalCenter: parent.verticalCenter
                visible: view.listener !== null && view.listener.pausable
                implicitHeight: 26
                text: "Түр зогсоох"
                fill: AppTheme.colors.surfaceRaised
                textColor: AppTheme.colors.textPrimary
                onClicked: if (view.listener) view.listener.pause()
            }
            ToolButton {
                id: cancelButton
                objectName: "cancelInstall"
                anchors.verticalCenter: parent.verticalCenter
                visible: view.cancelShown && view.listener !== null && view.listener.cancellable
                width: 22
                height: 22
                padding: 0
                text: "Цуцлах"
                display: AbstractButton.IconOnly
                ToolTip.visible: hovered || visualFocus
                ToolTip.text: text
                Accessible.name: text
                Accessible.onPressAction: clicked()
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                onClicked: if (view.listener) view.listener.cancel()
                contentItem: Icon { name: "close"; size: 16; color: AppTheme.colors.textSecondary }
                background: Rectangle {
                    radius: 11
                    color: cancelButton.hovered ? AppTheme.colors.surfaceHover : "transparent"
                    border.width: cancelButton.visualFocus ? 2 : 0
                    FocusRing { target: cancelButton }
                    border.color: AppTheme.colors.textPrimary
                }
            }
        }
        Text {
            id: statusText
            objectName: "progressStatus"
            width: parent.width
            readonly property string phaseText: view.listener
                                                ? InstallText.status(view.listener.phase, view.listener.receivedBytes) : ""
            text: phaseText !== "" ? phaseText : view.emptyStatus
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: AppTheme.colors.textSecondary
            font: AppTheme.bodySmall
        }
        Text {
            id: rateText
            objectName: "progressRate"
            width: parent.width
            visible: text !== ""
            text: view.listener ? Installs.rateText(view.listener.bytesPerSecond, view.listener.secondsLeft) : ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: AppTheme.colors.textSecondary
            font: AppTheme.bodySmall
        }
    }
}
