import QtQuick
import QtQuick.Controls.Basic
import Dovrek.Theme

// One field of the payment sheet with its error under it. What is typed
// never reaches the clipboard: the text is not selectable with the mouse and
// copy and cut are swallowed (a selection would also land in the X11
// selection buffer).
Column {
    id: field
    property string hint: ""
    property string value: ""
    property string error: ""
    property bool secret: false
    property int maximumLength: 32
    signal edited(string text)
    // The sheet is always in the dark look.
    readonly property var dark: AppTheme.darkColors

    function focusField() { input.forceActiveFocus() }

    spacing: 4

    // Qt keeps the accessible name of a password field empty: the box around
    // a secret field carries its hint, so a screen reader (and whoever finds
    // controls by name) finds the CVC like the other fields.
    Item {
        width: parent.width
        height: 44
        Accessible.role: field.secret ? Accessible.Grouping : Accessible.NoRole
        Accessible.name: field.secret ? field.hint : ""

        TextField {
            id: input
            objectName: "input"
            anchors.fill: parent
            text: field.value
            placeholderText: field.hint
            placeholderTextColor: field.dark.textSecondary
            maximumLength: field.maximumLength
            echoMode: field.secret ? TextInput.Password : TextInput.Normal
            inputMethodHints: Qt.ImhDigitsOnly | Qt.ImhSensitiveData | Qt.ImhNoPredictiveText
            selectByMouse: false
            persistentSelection: false
            color: field.dark.textPrimary
            font.family: "Courier New"
            font.pixelSize: 15
            Accessible.name: field.hint
            Accessible.description: field.error
            // No selection is kept, whichever way it was made.
            onSelectedTextChanged: if (selectedText !== "") deselect()
            onTextEdited: {
                field.edited(text)
                // The entry's own form of the text (digits grouped, MM/YY).
                text = Qt.binding(function() { return field.value })
                cursorPosition = text.length
            }
            Keys.onShortcutOverride: function(event) {
                if (event.matches(StandardKey.Copy) || event.matches(StandardKey.Cut)
                        || event.matches(StandardKey.SelectAll))
                    event.accepted = true
            }
            Keys.onPressed: function(event) {
                if (event.matches(StandardKey.Copy) || event.matches(StandardKey.Cut)
                        || event.matches(StandardKey.SelectAll))
                    event.accepted = true
            }
            background: Rectangle {
                radius: 6
                color: field.dark.surfaceRaised
                border.width: 1
                border.color: field.error !== "" ? field.dark.error
                              : (input.activeFocus ? field.dark.accentText : field.dark.controlEdge)
            }
        }
    }
    Text {
        objectName: "error"
        width: parent.width
        visible: field.error !== ""
        text: field.error
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: field.dark.error
        font.family: AppTheme.fontFamily
        font.pixelSize: 12
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
