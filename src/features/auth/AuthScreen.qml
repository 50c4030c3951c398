import QtQuick
import Dovrek.Theme
import Dovrek.Widgets
import Dovrek.Providers
import Dovrek.Auth

// The sign-in screen: the program's name and the Google sign-in button.
Rectangle {
    id: screen
    color: AppTheme.colors.background
    Accessible.role: Accessible.Pane
    Accessible.name: "Dovrek"

    // First frame: the normal window again, 1280 × 800, centred.
    Component.onCompleted: Qt.callLater(function() {
        const w = screen.Window.window
        if (!w)
            return
        WindowManager.setTitleBarHidden(w, false)
        WindowManager.setMinimumSize(w, 900, 600)
        WindowManager.unmaximize(w)
        WindowManager.setSize(w, 1280, 800)
        WindowManager.center(w)
    })

    FirstFrameLog { screen: "sign-in" }

    Connections {
        target: Auth
        function onStateChanged() {
            if (Auth.signedIn)
                Navigation.go("/store")
            if (Auth.error !== "")
                Messenger.show(Auth.error)
        }
    }

    // A soft glow of the accent colour near the top.
    RadialGlow {
        readonly property real radius: Math.max(screen.width, screen.height) * 0.55
        x: screen.width / 2 - radius
        y: screen.height * 0.12 - radius
        width: 2 * radius
        height: 2 * radius
        color: Qt.rgba(AppTheme.colors.accent.r, AppTheme.colors.accent.g, AppTheme.colors.accent.b, 0.28)
    }

    Column {
        anchors.centerIn: parent
        width: 360
        spacing: 14

        Item {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 112; height: 112
            RadialGlow {
                anchors.centerIn: parent
                width: 150; height: 150
                color: Qt.rgba(AppTheme.colors.accent.r, AppTheme.colors.accent.g, AppTheme.colors.accent.b, 0.55)
            }
            Image {
                anchors.fill: parent
                source: "qrc:/assets/images/logo.png"
                // Decoded at the size shown: sharper than a mipmapped
                // texture and cheaper for the first frame.
                sourceSize: Qt.size(width, height)
                fillMode: Image.PreserveAspectFit
                smooth: true
                Accessible.role: Accessible.Graphic
                Accessible.name: "Dovrek logo"
            }
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Dovrek"
            color: AppTheme.colors.textPrimary
            font.family: AppTheme.fontFamily
            font.pixelSize: 40
            font.weight: Font.ExtraBold
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Windows Апп Зах Зээл"
            color: AppTheme.colors.textSecondary
            font: AppTheme.bodyLarge
            bottomPadding: 18
        }
        // A store that cannot be read may well hold a session: no sign-in
        // is offered until it answers (the window's bar says why).
        GoogleSignInButton {
            objectName: "googleButton"
            width: parent.width
            visible: !Auth.storeUnavailable
        }
        Text {
            width: parent.width
            topPadding: 8
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: "Үргэлжлүүлснээр та манай Нөхцөл болон Нууцлалын бодлоготой зөвшөөрч байна"
            color: AppTheme.colors.textSecondary
            font: AppTheme.bodySmall
        }
    }
}
