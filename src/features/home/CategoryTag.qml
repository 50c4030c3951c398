import QtQuick
import Dovrek.Theme
import Dovrek.Home

// The category label on a card's image.
Rectangle {
    property string category: ""

    width: label.implicitWidth + 14
    height: label.implicitHeight + 6
    radius: 6
    color: Qt.rgba(0, 0, 0, 0.55)
    Accessible.ignored: true

    Text {
        id: label
        anchors.centerIn: parent
        text: HomeText.tagLabel(category)
        textFormat: Text.PlainText
        color: HomeText.tagColor(category)
        font.family: AppTheme.fontFamily
        font.pixelSize: 10
        font.weight: Font.Bold
    }
}
