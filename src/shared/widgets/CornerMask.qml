import QtQuick
import QtQuick.Shapes
import Dovrek.Theme
import Dovrek.Widgets

// Paints the area outside a rounded rectangle in `color`, so that what lies
// below (an image) shows with rounded corners. Cheaper than an opacity mask
// and drawn by every scene graph backend.
Shape {
    id: mask
    property real radius: 12
    property color color: AppTheme.colors.background

    anchors.fill: parent
    ShapePath {
        fillColor: mask.color
        strokeColor: "transparent"
        fillRule: ShapePath.OddEvenFill
        // Outer frame
        startX: 0; startY: 0
        PathLine { x: mask.width; y: 0 }
        PathLine { x: mask.width; y: mask.height }
        PathLine { x: 0; y: mask.height }
        PathLine { x: 0; y: 0 }
        // Inner rounded rectangle
        PathMove { x: mask.radius; y: 0 }
        PathLine { x: mask.width - mask.radius; y: 0 }
        PathArc { x: mask.width; y: mask.radius; radiusX: mask.radius; radiusY: mask.radius }
        PathLine { x: mask.width; y: mask.height - mask.radius }
        PathArc { x: mask.width - mask.radius; y: mask.height; radiusX: mask.radius; radiusY: mask.radius }
        PathLine { x: mask.radius; y: mask.height }
        PathArc { x: 0; y: mask.height - mask.radius; radiusX: mask.radius; radiusY: mask.radius }
        PathLine { x: 0; y: mask.radius }
        PathArc { x: mask.radius; y: 0; radiusX: mask.radius; radiusY: mask.radius }
    }
}
