import QtQuick
import Dovrek.Theme
import Dovrek.Home

// The category label of the featured carousel, in upper case.
Rectangle {
    property string category: ""
    readonly property var ownColor: HomeText.badgeColor(category)
    readonly property color tint: ownColor !== undefined && ownColor !== null ? ownColor
                                                                              : AppTheme.colors.textSecondary

    width: label.implicitWidth + 14
    height: label.implicitHeight + 6
    radius: 6
    color: Qt.rgba(tint.r, tint.g, tint.b, 0.18)
    border.width: 1
    border.color: Qt.rgba(tint.r, tint.g, tint.b, 0.45)

    Text {
        id: label
        anchors.centerIn: parent
        text: HomeText.badgeLabel(category)
        textFormat: Text.PlainText
        color: parent.tint
        font.family: AppTheme.fontFamily
        font.pixelSize: 10
        font.weight: Font.ExtraBold
        font.letterSpacing: 1
    }
}
