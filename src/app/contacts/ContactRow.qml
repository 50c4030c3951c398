import QtQuick
import QtQuick.Layouts
import Dovrek.Theme
import Dovrek.Widgets

// One contact of the unified list: avatar with the online dot, name,
// subtitle, the unread count and the LAN or NET tag. Clickable as a whole.
Rectangle {
    id: row
    required property int index
    required property string name
    required property string subtitle
    required property bool online
    required property string tag
    required property string letter
    required property int unread
    signal activated()

    width: ListView.view ? ListView.view.width : 280
    height: 56
    color: mouse.containsMouse
           ? Qt.rgba(AppTheme.colors.accent.r, AppTheme.colors.accent.g, AppTheme.colors.accent.b, 0.08)
           : "transparent"
    // The list is one stop of the tab chain, at its current row; the arrows
    // (and Home, End) move through the contacts, Enter or Space opens one.
    activeFocusOnTab: ListView.view ? ListView.isCurrentItem : true
    onActiveFocusChanged: if (activeFocus && ListView.view) ListView.view.currentIndex = index
    Accessible.role: Accessible.Button
    Accessible.name: row.name !== "" ? row.name : "?"
    Accessible.description: row.subtitle
    Accessible.onPressAction: row.activated()
    Keys.onReturnPressed: row.activated()
    Keys.onEnterPressed: row.activated()
    Keys.onSpacePressed: row.activated()
    Keys.onUpPressed: focusRow(index - 1)
    Keys.onDownPressed: focusRow(index + 1)
    Keys.onPressed: function(event) {
        if (event.key === Qt.Key_Home || event.key === Qt.Key_End) {
            focusRow(event.key === Qt.Key_Home ? 0 : ListView.view.count - 1)
            event.accepted = true
        }
    }

    function focusRow(i) {
        const view = ListView.view
        if (!view || i < 0 || i >= view.count || i === index)
            return
        view.currentIndex = i
        view.positionViewAtIndex(i, ListView.Contain)
        const next = view.itemAtIndex(i)
        if (next)
            next.forceActiveFocus(Qt.TabFocusReason)
    }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        spacing: 10
        Item {
            Layout.preferredWidth: 36
            Layout.preferredHeight: 36
            Rectangle {
                anchors.fill: parent
                radius: 18
                color: AppTheme.colors.surfaceRaised
                Text {
                    anchors.centerIn: parent
                    text: row.letter
                    textFormat: Text.PlainText
                    color: AppTheme.colors.textPrimary
                    font.family: AppTheme.fontFamily
                    font.pixelSize: 15
                    font.bold: true
                }
            }
            Rectangle {
                visible: row.online
                width: 10
                height: 10
                radius: 5
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                color: AppTheme.colors.success
                border.color: AppTheme.colors.background
                border.width: 2
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 1
            Text {
                objectName: "contactName"
                Layout.fillWidth: true
                text: row.name
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                color: AppTheme.colors.textPrimary
                font.family: AppTheme.fontFamily
                font.pixelSize: 13
                font.bold: row.unread > 0
            }
            Text {
                text: row.subtitle
                color: row.online ? AppTheme.colors.success : AppTheme.colors.textSecondary
                font.family: AppTheme.fontFamily
                font.pixelSize: 11
            }
        }
        Rectangle {
            objectName: "unreadBadge"
            visible: row.unread > 0
            Layout.preferredHeight: 18
            Layout.preferredWidth: Math.max(18, count.implicitWidth + 10)
            radius: 9
            color: AppTheme.colors.accent
            Text {
                id: count
                anchors.centerIn: parent
                text: row.unread > 99 ? "99+" : String(row.unread)
                color: "white"
                font.family: AppTheme.fontFamily
                font.pixelSize: 10
                font.bold: true
            }
        }
        Rectangle {
            readonly property color tint: row.tag === "LAN" ? AppTheme.colors.success : AppTheme.colors.accent
            Layout.preferredHeight: 18
            Layout.preferredWidth: tagText.implicitWidth + 10
            radius: 4
            color: Qt.rgba(tint.r, tint.g, tint.b, 0.15)
            Text {
                id: tagText
                anchors.centerIn: parent
                text: row.tag
                color: parent.tint
                font.family: AppTheme.fontFamily
                font.pixelSize: 9
                font.bold: true
            }
        }
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: row.activated()
    }

    FocusRing {}
}
