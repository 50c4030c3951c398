import QtQuick
import Dovrek.Widgets

// Stands in for a discover row while it loads: four card-sized blocks.
Row {
    spacing: 14
    height: 148
    Accessible.role: Accessible.ProgressBar
    Accessible.name: "Ачаалж байна"
    Repeater {
        model: 4
        Shimmer { width: 220; height: 148; radius: 14; sweepMillis: 1200 }
    }
}
