import QtQuick
import QtQuick.Controls.Basic
import Dovrek.Theme
import Dovrek.Widgets
import Dovrek.Downloads

// "Татах хурдны хязгаар": the most the downloads may use together, from
// "Хязгааргүй" up. Arrow keys step through the choices; Space opens the list,
// where Enter takes the highlighted one. A choice applies at once and is kept
// for the next start.
ComboBox {
    id: control
    objectName: "speedLimit"
    model: DownloadLimit.choices
    textRole: "text"
    currentIndex: DownloadLimit.currentIndex
    onActivated: index => DownloadLimit.choose(index)
    implicitWidth: 150
    implicitHeight: 36
    font.family: AppTheme.fontFamily
    font.pixelSize: 12
    Accessible.name: "Татах хурдны хязгаар"
    Accessible.description: displayText
    Accessible.onPressAction: popup.open()

    contentItem: Text {
        leftPadding: 12
        rightPadding: control.indicator.width + 8
        text: control.displayText
        textFormat: Text.PlainText
        font: control.font
        color: AppTheme.colors.textPrimary
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
    indicator: Icon {
        x: control.width - width - 8
        anchors.verticalCenter: parent.verticalCenter
        name: "expand_more"
        size: 18
        color: AppTheme.colors.textSecondary
    }
    background: Rectangle {
        radius: 8
        color: AppTheme.colors.surfaceRaised
        border.width: 1
        border.color: AppTheme.colors.border
    }
    delegate: ItemDelegate {
        required property var modelData
        required property int index
        width: control.width
        text: modelData.text
        highlighted: control.highlightedIndex === index
        Accessible.name: text
        contentItem: Text {
            text: parent.text
            textFormat: Text.PlainText
            font: control.font
            color: AppTheme.colors.textPrimary
            verticalAlignment: Text.AlignVCenter
        }
        background: Rectangle {
            color: parent.highlighted ? AppTheme.colors.surfaceRaised : AppTheme.colors.surface
        }
    }
    popup.background: Rectangle {
        radius: 8
        color: AppTheme.colors.surface
        border.width: 1
        border.color: AppTheme.colors.border
    }

    FocusRing {}
}
