import QtQuick
import Dovrek.Widgets

// Stands in for the carousel while the featured apps load.
Shimmer {
    height: 280
    radius: 18
    sweepMillis: 1400
    Accessible.role: Accessible.ProgressBar
    Accessible.name: "Ачаалж байна"
}
