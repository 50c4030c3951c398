import QtQuick
import Dovrek.Theme
import Dovrek.Widgets

// A 1-pixel line in the border colour.
Rectangle {
    implicitHeight: 1
    implicitWidth: 1
    color: AppTheme.colors.border
}
