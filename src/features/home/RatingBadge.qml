import QtQuick
import Dovrek.Theme
import Dovrek.Widgets
import Dovrek.Home

// A gold star, the average rating with one decimal and the count.
Row {
    property real average: 0
    property int count: 0
    property color textColor: "white"

    spacing: 4
    Accessible.role: Accessible.StaticText
    Accessible.name: label.text

    Icon { name: "star"; size: 15; color: "#F5C518"; anchors.verticalCenter: parent.verticalCenter }
    Text {
        id: label
        anchors.verticalCenter: parent.verticalCenter
        text: HomeText.oneDecimal(average) + " (" + count + ")"
        color: textColor
        font.family: AppTheme.fontFamily
        font.pixelSize: 12
        font.weight: Font.DemiBold
    }
}
