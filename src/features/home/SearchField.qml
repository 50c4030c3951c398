import QtQuick
import QtQuick.Controls.Basic
import Dovrek.Theme
import Dovrek.Widgets
import Dovrek.Home

// The catalogue search box of the title bar. Every change of its text is the
// new search text at once; it starts empty and does not read the search cell.
TextField {
    id: field

    placeholderText: "Апп, тоглоом, хэрэгсэл хайх..."
    placeholderTextColor: AppTheme.colors.textSecondary
    color: AppTheme.colors.textPrimary
    selectionColor: AppTheme.colors.accent
    selectedTextColor: "white"
    font: AppTheme.bodyMedium
    leftPadding: 34
    rightPadding: clear.visible ? 32 : 12
    topPadding: 6
    bottomPadding: 6
    selectByMouse: true
    Accessible.name: placeholderText
    Accessible.role: Accessible.EditableText

    onTextChanged: Catalog.searchQuery = text
    Keys.onEscapePressed: text = ""

    background: Rectangle {
        radius: 8
        color: AppTheme.colors.surfaceRaised
        border.width: field.activeFocus ? 1.5 : 1
        border.color: field.activeFocus ? AppTheme.colors.accent : AppTheme.colors.controlEdge
    }
    Icon {
        anchors.left: parent.left
        anchors.leftMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        name: "search"
        size: 18
        color: AppTheme.colors.textSecondary
    }
    Rectangle {
        id: clear
        visible: field.text !== ""
        anchors.right: parent.right
        anchors.rightMargin: 6
        anchors.verticalCenter: parent.verticalCenter
        width: 22; height: 22; radius: 11
        color: clearMouse.containsMouse ? AppTheme.colors.surfaceHover : "transparent"
        Accessible.role: Accessible.Button
        Accessible.name: "Цэвэрлэх"
        Accessible.onPressAction: field.text = ""
        Icon { anchors.centerIn: parent; name: "close"; size: 15; color: AppTheme.colors.textSecondary }
        MouseArea {
            id: clearMouse
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: field.text = ""
        }
    }
}
