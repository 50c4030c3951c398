import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Window

ApplicationWindow {
    id: root

    property string appVersion: ""

    width: 1280
    height: 800
    minimumWidth: 900
    minimumHeight: 600
    x: (Screen.width - width) / 2
    y: (Screen.height - height) / 2
    title: "Dovrek"
    color: "transparent"

    Rectangle {
        anchors.fill: parent
        color: "#0F172A"

        Column {
            anchors.centerIn: parent
            spacing: 12

            Image {
                anchors.horizontalCenter: parent.horizontalCenter
                source: "qrc:/assets/images/logo.png"
                width: 96
                height: 96
                Accessible.name: "Dovrek logo"
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "DOVREK"
                color: "#F8FAFC"
                font.pixelSize: 28
                font.bold: true
                font.letterSpacing: 4
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "v" + root.appVersion
                color: "#94A3B8"
                font.pixelSize: 14
            }
        }
    }
}
