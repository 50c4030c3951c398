import QtQuick
import Dovrek.Theme

// A group label of the sidebar.
Text {
    leftPadding: 10
    topPadding: 14
    bottomPadding: 4
    color: AppTheme.colors.textSecondary
    font.family: AppTheme.fontFamily
    font.pixelSize: 10
    font.weight: Font.ExtraBold
    font.letterSpacing: 1.2
    font.capitalization: Font.AllUppercase
}
