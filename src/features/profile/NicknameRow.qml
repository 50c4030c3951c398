import QtQuick
import QtQuick.Controls.Basic
import Dovrek.Theme
import Dovrek.Widgets

// The name of the user with a pencil to change it; while editing, the
// nickname field with save and cancel (or a progress circle while saving).
Item {
    id: row
    property var user: null
    property bool editing: false
    property bool saving: false
    readonly property alias field: field
    signal startEditing()
    signal cancel()
    signal save()

    // By keyboard: Enter or Space on the pencil edits, Enter in the field or
    // on the tick saves, Escape cancels; when editing ends the pencil has the
    // focus again if the editing row had it.
    property bool focusInside: false
    onEditingChanged: {
        if (!editing && focusInside) {
            focusInside = false
            pencil.forceActiveFocus(Qt.OtherFocusReason)
        }
    }

    implicitWidth: editing ? editRow.implicitWidth : showRow.implicitWidth
    implicitHeight: Math.max(editRow.implicitHeight, showRow.implicitHeight)

    Row {
        id: showRow
        visible: !row.editing
        spacing: 8
        Text {
            objectName: "profileName"
            anchors.verticalCenter: parent.verticalCenter
            text: row.user ? row.user.effectiveName : ""
            textFormat: Text.PlainText
            color: AppTheme.colors.textPrimary
            font: AppTheme.headlineSmall
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        ToolButton {
            id: pencil
            objectName: "editNickname"
            anchors.verticalCenter: parent.verticalCenter
            width: 30; height: 30
            ToolTip.visible: hovered
            ToolTip.text: "Edit nickname"
            Accessible.name: "Edit nickname"
            Accessible.onPressAction: clicked()
            Keys.onReturnPressed: clicked()
            Keys.onEnterPressed: clicked()
            onClicked: row.startEditing()
            FocusRing { target: pencil }
            contentItem: Icon { name: "edit"; size: 16; color: AppTheme.colors.textSecondary }
            background: Rectangle { radius: 15; color: pencil.hovered ? AppTheme.colors.surfaceHover : "transparent" }
        }
    }

    Row {
        id: editRow
        visible: row.editing
        spacing: 6
        TextField {
            id: field
            objectName: "nicknameField"
            width: 220
            height: 36
            placeholderText: "Nickname"
            placeholderTextColor: AppTheme.colors.textSecondary
            maximumLength: 20
            color: AppTheme.colors.textPrimary
            font: AppTheme.bodyLarge
            Accessible.name: "Nickname"
            onAccepted: row.save()
            onActiveFocusChanged: if (activeFocus) row.focusInside = true
            Keys.onEscapePressed: row.cancel()
            background: Rectangle {
                radius: 6
                color: AppTheme.colors.surface
                border.width: 1
                border.color: field.activeFocus ? AppTheme.colors.accent : AppTheme.colors.controlEdge
            }
        }
        Spinner {
            anchors.verticalCenter: parent.verticalCenter
            visible: row.saving
            width: 20; height: 20
        }
        ToolButton {
            id: saveButton
            objectName: "saveNickname"
            anchors.verticalCenter: parent.verticalCenter
            visible: !row.saving
            width: 32; height: 32
            ToolTip.visible: hovered
            ToolTip.text: "Save"
            Accessible.name: "Save"
            Accessible.onPressAction: clicked()
            Keys.onReturnPressed: clicked()
            Keys.onEnterPressed: clicked()
            Keys.onEscapePressed: row.cancel()
            onActiveFocusChanged: if (activeFocus) row.focusInside = true
            onClicked: row.save()
            FocusRing { target: saveButton }
            contentItem: Icon { name: "check"; size: 20; color: AppTheme.colors.success }
            background: Rectangle { radius: 16; color: saveButton.hovered ? AppTheme.colors.surfaceHover : "transparent" }
        }
        ToolButton {
            id: cancelButton
            objectName: "cancelNickname"
            anchors.verticalCenter: parent.verticalCenter
            visible: !row.saving
            width: 32; height: 32
            ToolTip.visible: hovered
            ToolTip.text: "Cancel"
            Accessible.name: "Cancel"
            Accessible.onPressAction: clicked()
            Keys.onReturnPressed: clicked()
            Keys.onEnterPressed: clicked()
            Keys.onEscapePressed: row.cancel()
            onActiveFocusChanged: if (activeFocus) row.focusInside = true
            onClicked: row.cancel()
            FocusRing { target: cancelButton }
            contentItem: Icon { name: "close"; size: 20; color: AppTheme.colors.textSecondary }
            background: Rectangle { radius: 16; color: cancelButton.hovered ? AppTheme.colors.surfaceHover : "transparent" }
        }
    }
}
