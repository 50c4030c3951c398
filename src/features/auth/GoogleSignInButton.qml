import QtQuick
import Dovrek.Widgets
import Dovrek.Auth

// The Google sign-in button: a spinner instead of the label while a sign-in
// runs, when clicks do nothing.
Item {
    id: button
    readonly property bool busy: Auth.isLoading
    readonly property bool hovered: mouse.containsMouse

    function activate() {
        if (!busy)
            Auth.startSignIn()
    }

    height: 52
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: "Google-ээр нэвтрэх"
    Accessible.onPressAction: activate()
    Keys.onReturnPressed: activate()
    Keys.onEnterPressed: activate()
    Keys.onSpacePressed: activate()

    // Soft shadow
    Rectangle {
        anchors.fill: face
        anchors.topMargin: 3
        anchors.bottomMargin: -3
        radius: face.radius
        color: Qt.rgba(0, 0, 0, 0.18)
    }
    Rectangle {
        id: face
        anchors.fill: parent
        radius: 12
        color: button.hovered ? "white" : "#F2F2F2"
        border.width: button.activeFocus ? 2 : 0
        border.color: "#4285F4"
        Behavior on color { ColorAnimation { duration: 120 } }

        Row {
            anchors.centerIn: parent
            spacing: 12
            visible: !button.busy
            GoogleIcon { size: 22; anchors.verticalCenter: parent.verticalCenter; Accessible.ignored: true }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "Google-ээр нэвтрэх"
                color: "#3C4043"
                font.family: "Segoe UI"
                font.pixelSize: 15
                font.weight: Font.DemiBold
            }
        }
        Spinner {
            objectName: "signInSpinner"
            anchors.centerIn: parent
            width: 24; height: 24
            visible: button.busy
            color: "#4285F4"
        }
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: button.busy ? Qt.ArrowCursor : Qt.PointingHandCursor
        onClicked: button.activate()
    }

    FocusRing {}
}
