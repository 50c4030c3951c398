import QtQuick
import QtQuick.Controls.Basic
import Dovrek.Theme
import Dovrek.Widgets
import Dovrek.Providers
import Dovrek.Auth
import Dovrek.Purchase
import Dovrek.Profile

// The signed-in user's own page at /profile: who they are, their nickname,
// their licences, and signing out.
Rectangle {
    id: screen
    readonly property var user: Auth.signedIn ? Auth.user : null
    property bool editing: false

    color: AppTheme.colors.background
    Accessible.role: Accessible.Pane
    Accessible.name: "Profile"

    NicknameSaver {
        id: saver
        onSaved: screen.editing = false
        // Saving ends either way; the failure shows in a message bar.
        onFailed: function(message) { Messenger.show("Error: " + message) }
    }

    Spinner {
        objectName: "profileLoading"
        anchors.centerIn: parent
        visible: screen.user === null
    }

    Flickable {
        anchors.fill: parent
        visible: screen.user !== null
        contentHeight: body.implicitHeight + 64
        clip: true
        ScrollBar.vertical: ThemedScrollBar {}

        Column {
            id: body
            x: 40
            y: 32
            width: parent.width - 80
            spacing: 20

            Item {
                width: parent.width
                height: Math.max(avatar.height, details.implicitHeight)
                Rectangle {
                    id: avatar
                    width: 80; height: 80; radius: 40
                    color: AppTheme.colors.accent
                    Text {
                        objectName: "profileLetter"
                        anchors.centerIn: parent
                        text: ProfileText.avatarLetter(screen.user ? screen.user.effectiveName : "")
                        textFormat: Text.PlainText
                        color: "white"
                        font.family: AppTheme.fontFamily
                        font.pixelSize: 34
                        font.weight: Font.Bold
                    }
                }
                Column {
                    id: details
                    anchors.left: avatar.right
                    anchors.leftMargin: 20
                    anchors.right: signOut.left
                    anchors.rightMargin: 20
                    anchors.verticalCenter: avatar.verticalCenter
                    spacing: 6
                    NicknameRow {
                        id: nicknameRow
                        user: screen.user
                        editing: screen.editing
                        saving: saver.saving
                        onStartEditing: {
                            field.text = screen.user ? screen.user.nickname : ""
                            screen.editing = true
                            field.forceActiveFocus()
                            cursorTimer.restart()
                        }
                        onCancel: screen.editing = false
                        onSave: saver.save(field.text)
                    }
                    Text {
                        objectName: "profileDisplayName"
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        text: screen.user ? screen.user.displayName : ""
                        textFormat: Text.PlainText
                        color: AppTheme.colors.textSecondary
                        font: AppTheme.bodyLarge
                    }
                    Text {
                        objectName: "profileEmail"
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        text: screen.user ? screen.user.email : ""
                        textFormat: Text.PlainText
                        color: AppTheme.colors.textSecondary
                        font: AppTheme.bodyMedium
                    }
                    RoleBadge { objectName: "roleBadge"; user: screen.user }
                }
                PrimaryButton {
                    id: signOut
                    objectName: "signOut"
                    anchors.right: parent.right
                    anchors.verticalCenter: avatar.verticalCenter
                    text: "Sign out"
                    fill: AppTheme.colors.surfaceRaised
                    fillHover: AppTheme.colors.surfaceHover
                    onClicked: screen.signOutNow()
                    contentItem: Row {
                        spacing: 8
                        Icon { anchors.verticalCenter: parent.verticalCenter; name: "logout"; size: 18; color: AppTheme.colors.textPrimary }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: "Sign out"
                            color: AppTheme.colors.textPrimary
                            font.family: AppTheme.fontFamily
                            font.pixelSize: 13
                            font.weight: Font.DemiBold
                        }
                    }
                }
            }

            Divider { width: parent.width }
            Text {
                text: "Licenses"
                color: AppTheme.colors.textPrimary
                font: AppTheme.titleLarge
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Spinner {
                objectName: "licensesLoading"
                anchors.horizontalCenter: parent.horizontalCenter
                visible: UserLicenses.isLoading
            }
            Text {
                objectName: "licensesMessage"
                visible: !UserLicenses.isLoading && (UserLicenses.hasError || UserLicenses.licenses.length === 0)
                text: UserLicenses.hasError ? "Failed to load licenses" : "No licenses yet"
                color: AppTheme.colors.textSecondary
                font: AppTheme.bodyMedium
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Column {
                objectName: "licenseList"
                width: parent.width
                spacing: 8
                visible: !UserLicenses.isLoading && !UserLicenses.hasError
                Repeater {
                    model: UserLicenses.licenses
                    LicenseTile { width: parent.width; license: modelData }
                }
            }
        }
    }

    // The cursor goes to the end of the text once the field has taken it.
    Timer {
        id: cursorTimer
        interval: 50
        onTriggered: nicknameRow.field.cursorPosition = nicknameRow.field.text.length
    }

    // Signing out changes the authentication state, whose new router shows
    // the sign-in page in place of this one. (Going to "/auth" before that
    // would be redirected to "/chat" while the user is still signed in.)
    function signOutNow() { Auth.startSignOut() }
}
