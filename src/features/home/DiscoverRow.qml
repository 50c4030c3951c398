import QtQuick
import QtQuick.Controls.Basic
import Dovrek.Theme
import Dovrek.Widgets
import Dovrek.Home

// A titled horizontal list of discover cards, built as they scroll in.
Column {
    id: row
    property string title: ""
    property string icon: ""
    property color tint: AppTheme.colors.accent
    property var model

    spacing: 12

    Row {
        spacing: 8
        Icon { name: row.icon; size: 20; color: row.tint; anchors.verticalCenter: parent.verticalCenter }
        Text {
            text: row.title
            color: AppTheme.colors.textPrimary
            font: AppTheme.headlineSmall
            anchors.verticalCenter: parent.verticalCenter
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
    }
    ListView {
        id: cards
        width: parent.width
        height: 148 + 16
        orientation: ListView.Horizontal
        spacing: 14
        clip: true
        topMargin: 8
        leftMargin: 4
        rightMargin: 4
        model: row.model
        boundsBehavior: Flickable.StopAtBounds
        delegate: DiscoverCard {}
        ScrollBar.horizontal: ThemedScrollBar {}
        FocusScroller { flickable: cards }
    }
}
