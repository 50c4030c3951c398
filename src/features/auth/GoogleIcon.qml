import QtQuick
import QtQuick.Shapes

// Google's "G" mark: four arcs in Google's colours and a blue crossbar.
Shape {
    id: g
    property real size: 20
    readonly property real stroke: size * 0.2
    readonly property real r: (size - stroke) / 2

    width: size
    height: size
    layer.enabled: true
    layer.samples: 4
    Accessible.ignored: true

    component Arc: ShapePath {
        property real from: 0
        property real sweep: 0
        fillColor: "transparent"
        strokeWidth: g.stroke
        capStyle: ShapePath.FlatCap
        PathAngleArc {
            centerX: g.size / 2; centerY: g.size / 2
            radiusX: g.r; radiusY: g.r
            startAngle: from; sweepAngle: sweep
        }
    }
    Arc { strokeColor: "#4285F4"; from: 0; sweep: 45 }
    Arc { strokeColor: "#34A853"; from: 45; sweep: 95 }
    Arc { strokeColor: "#FBBC05"; from: 140; sweep: 75 }
    Arc { strokeColor: "#EA4335"; from: 215; sweep: 105 }
    ShapePath {
        fillColor: "#4285F4"
        strokeColor: "transparent"
        startX: g.size / 2; startY: g.size / 2 - g.stroke / 2
        PathLine { x: g.size / 2 + g.r + g.stroke / 2; y: g.size / 2 - g.stroke / 2 }
        PathLine { x: g.size / 2 + g.r + g.stroke / 2; y: g.size / 2 + g.stroke / 2 }
        PathLine { x: g.size / 2; y: g.size / 2 + g.stroke / 2 }
    }
}
