import QtQuick
import Dovrek.Theme
import Dovrek.Widgets

// A floating message bar at the bottom of its parent, for errors: shown for a
// few seconds, then gone.
Rectangle {
    id: bar
    property int showMillis: 4000
    property string text: ""

    function show(message, millis) {
        bar.text = message
        bar.opacity = 1
        hideTimer.interval = millis > 0 ? millis : bar.showMillis
        hideTimer.restart()
    }

    anchors.horizontalCenter: parent.horizontalCenter
    anchors.bottom: parent.bottom
    anchors.bottomMargin: 24
    width: Math.min(parent.width - 48, Math.max(240, label.implicitWidth + 40))
    height: label.implicitHeight + 24
    radius: 8
    color: AppTheme.colors.error
    opacity: 0
    visible: opacity > 0
    z: 1000
    Behavior on opacity { NumberAnimation { duration: 180 } }
    Accessible.role: Accessible.AlertMessage
    Accessible.name: text

    Text {
        id: label
        anchors.fill: parent
        anchors.margins: 12
        anchors.leftMargin: 20
        anchors.rightMargin: 20
        text: bar.text
        textFormat: Text.PlainText
        color: AppTheme.colors.labelOn(bar.color)
        wrapMode: Text.Wrap
        font.family: AppTheme.fontFamily
        font.pixelSize: 13
        verticalAlignment: Text.AlignVCenter
    }
    Timer {
        id: hideTimer
        onTriggered: bar.opacity = 0
    }
}
