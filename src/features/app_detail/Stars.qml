import QtQuick
import Dovrek.Theme
import Dovrek.Widgets

// Five stars, the first `rating` of them filled gold.
Row {
    property int rating: 0
    property real size: 14

    spacing: 1
    Accessible.role: Accessible.StaticText
    Accessible.name: rating + " / 5"

    Repeater {
        model: 5
        Icon {
            required property int index
            name: index < rating ? "star" : "star_border"
            size: parent.size
            color: index < rating ? "#F5C518" : AppTheme.colors.border
        }
    }
}
