import QtQuick
import QtQuick.Controls.Basic
import Dovrek.Theme
import Dovrek.Widgets

// The title bar's theme switch: names the look a click switches to.
Rectangle {
    id: btn
    readonly property bool hovered: mouse.containsMouse
    readonly property string tip: ThemeMode.isDark ? "Light mode" : "Dark mode"

    width: 32
    height: 32
    radius: 16
    color: hovered ? AppTheme.colors.surfaceHover : AppTheme.colors.surfaceRaised
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: tip
    Accessible.onPressAction: ThemeMode.toggle()
    Keys.onReturnPressed: ThemeMode.toggle()
    Keys.onEnterPressed: ThemeMode.toggle()
    Keys.onSpacePressed: ThemeMode.toggle()
    border.width: activeFocus ? 1 : 0
    border.color: AppTheme.colors.accent

    Icon {
        anchors.centerIn: parent
        name: ThemeMode.isDark ? "light_mode" : "dark_mode"
        size: 17
        color: AppTheme.colors.textPrimary
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: ThemeMode.toggle()
    }
    ToolTip {
        visible: btn.hovered
        delay: 500
        text: btn.tip
        contentItem: Text { text: btn.tip; color: AppTheme.colors.textPrimary; font: AppTheme.bodySmall }
        background: Rectangle { color: AppTheme.colors.surfaceRaised; radius: 6; border.color: AppTheme.colors.border }
    }

    FocusRing {}
}
