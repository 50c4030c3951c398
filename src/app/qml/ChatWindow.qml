import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Window
import Dovrek.Theme

// The frameless window of one online conversation. It draws its own title bar,
// which moves the window and closes it (ending this process).
ApplicationWindow {
    id: root

    property string friendId: ""
    property string friendName: ""
    // Always the dark look, whichever the main window wears.
    readonly property appColors colors: AppTheme.darkColors

    width: 380
    height: 580
    minimumWidth: 300
    minimumHeight: 400
    x: (Screen.width - width) / 2
    y: (Screen.height - height) / 2
    title: friendName
    flags: Qt.Window | Qt.FramelessWindowHint
    color: "transparent"

    Rectangle {
        anchors.fill: parent
        color: root.colors.background
        radius: 8

        Rectangle {
            id: titleBar
            anchors { left: parent.left; right: parent.right; top: parent.top }
            height: 44
            color: root.colors.surface
            radius: 8

            DragHandler {
                target: null
                onActiveChanged: if (active) root.startSystemMove()
            }
            Text {
                anchors { left: parent.left; leftMargin: 14; verticalCenter: parent.verticalCenter }
                text: root.friendName
                textFormat: Text.PlainText
                color: root.colors.textPrimary
                font.pixelSize: 15
                font.bold: true
                elide: Text.ElideRight
                width: parent.width - 70
            }
            ToolButton {
                anchors { right: parent.right; rightMargin: 6; verticalCenter: parent.verticalCenter }
                text: "✕"
                Accessible.name: "Close"
                palette.buttonText: root.colors.textSecondary
                palette.button: root.colors.surfaceHover
                palette.mid: root.colors.surfaceRaised
                onClicked: root.close()
            }
        }
    }
}
