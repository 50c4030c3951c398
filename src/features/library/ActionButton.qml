import QtQuick
import QtQuick.Controls.Basic
import Dovrek.Theme
import Dovrek.Widgets
import Dovrek.Downloads
import Dovrek.Providers
import Dovrek.Library

// The one control through which the user buys, installs, updates, opens or
// uninstalls an application on its detail page. What it offers follows the
// installed row, the licences and the running install (Installs.choose).
Item {
    id: button
    // The catalogue record (AppModel).
    property var app: null

    readonly property string appId: app ? app.id : ""
    readonly property var choice: {
        Installs.revision
        return app ? Installs.choose(app.id, app.priceUsd === 0) : ({ kind: "loading" })
    }
    // What needs the backend (buying, installing, updating, the licences
    // asked again) waits for it to be back; opening and removing do not.
    readonly property bool needsConnection: StoreConnection.offline
        && ["install", "buy", "update", "retry"].indexOf(choice.kind) >= 0
    readonly property string kind: needsConnection ? "offline" : choice.kind
    InstallListener {
        id: installListener
        appId: button.appId
    }

    function install(licenseKey) {
        // A second press before the first install shows its progress starts nothing.
        if (installListener.active)
            return
        Downloads.startInstall(app.installRequest(licenseKey))
    }

    implicitWidth: kind === "progress" ? 180 : content.implicitWidth
    // The progress view takes the height its lines need.
    implicitHeight: kind === "progress" ? Math.max(44, progressView.implicitHeight) : 44

    Connections {
        target: Downloads
        function onInstallFailed(appId, appName, kindName, message) {
            // Calling it off is the user's own choice, not a failure to report.
            if (appId === button.appId && kindName !== "Cancelled")
                Messenger.show("[DEBUG] Install fail: " + kindName + " | " + message, 10000)
        }
    }

    Item {
        id: content
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        implicitWidth: row.implicitWidth
        implicitHeight: Math.max(44, row.implicitHeight)
        width: implicitWidth
        height: implicitHeight

        Row {
            id: row
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8

            Spinner {
                objectName: "actionLoading"
                visible: button.kind === "loading"
                width: 24; height: 24
                anchors.verticalCenter: parent.verticalCenter
                color: AppTheme.colors.accent
            }
            JobProgress {
                id: progressView
                objectName: "actionProgress"
                visible: button.kind === "progress"
                width: 180
                anchors.verticalCenter: parent.verticalCenter
                listener: installListener
            }
            FilledBtn {
                objectName: "actionUpdate"
                visible: button.kind === "update"
                text: "Шинэчлэх"
                iconName: "system_update"
                fill: AppTheme.colors.success
                onClicked: button.install(button.choice.licenseKey)
            }
            FilledBtn {
                objectName: "actionOpen"
                visible: button.kind === "open"
                text: "Нээх"
                iconName: "play_arrow"
                fill: AppTheme.colors.successSolid
                onClicked: Installs.open(button.choice.installedPath)
            }
            FilledBtn {
                id: uninstallButton
                objectName: "actionUninstall"
                visible: button.kind === "open"
                text: "Устгах"
                iconName: "delete_outline"
                outlined: true
                textColor: AppTheme.colors.textSecondary
                outline: AppTheme.colors.controlEdge
                onClicked: confirm.open()
            }
            FilledBtn {
                objectName: "actionInstall"
                visible: button.kind === "install"
                text: "Суулгах"
                iconName: "download"
                fill: AppTheme.colors.accent
                onClicked: button.install(button.choice.licenseKey)
            }
            FilledBtn {
                objectName: "actionRetry"
                visible: button.kind === "retry"
                text: "Дахин оролдох"
                iconName: "refresh"
                outlined: true
                textColor: AppTheme.colors.textPrimary
                outline: AppTheme.colors.controlEdge
                onClicked: Installs.reloadLicenses()
            }
            FilledBtn {
                objectName: "actionNeedsConnection"
                visible: button.kind === "offline"
                text: StoreConnection.needsConnection
                iconName: "cloud_off"
                outlined: true
                textColor: AppTheme.colors.textSecondary
                outline: AppTheme.colors.controlEdge
                onClicked: Messenger.show(StoreConnection.needsConnection, 4000)
            }
            FilledBtn {
                objectName: "actionBuy"
                visible: button.kind === "buy"
                text: button.app ? button.app.priceLabel + " авах" : ""
                iconName: "shopping_cart"
                fill: AppTheme.colors.accent
                onClicked: Navigation.push("/purchase/" + encodeURIComponent(button.app.id))
            }
        }
    }

    Dialog {
        id: confirm
        objectName: "uninstallDialog"
        // Over the whole window, not clipped by the page.
        parent: button.Window.window ? button.Window.window.contentItem : button
        anchors.centerIn: parent
        modal: true
        focus: true
        width: 360
        padding: 20
        title: "Аппыг устгах уу?"
        // What the dialog is about: the row's name as the database holds it.
        property string appName: button.choice.appName !== undefined && button.choice.appName !== ""
                                 ? button.choice.appName : (button.app ? button.app.name : "")
        background: Rectangle {
            radius: 14
            color: AppTheme.colors.surface
            border.width: 1
            border.color: AppTheme.colors.border
        }
        header: Text {
            text: confirm.title
            padding: 20
            bottomPadding: 0
            color: AppTheme.colors.textPrimary
            font: AppTheme.titleLarge
        }
        contentItem: Text {
            objectName: "uninstallQuestion"
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            text: confirm.appName + "-г устгах уу?"
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: AppTheme.colors.textSecondary
            font: AppTheme.bodyMedium
        }
        footer: Row {
            layoutDirection: Qt.RightToLeft
            padding: 16
            spacing: 8
            FilledBtn {
                id: confirmYes
                objectName: "uninstallConfirm"
                text: "Устгах"
                fill: AppTheme.colors.error
                implicitHeight: 38
                onClicked: confirm.accept()
            }
            FilledBtn {
                id: confirmNo
                objectName: "uninstallCancel"
                text: "Болих"
                outlined: true
                outline: "transparent"
                textColor: AppTheme.colors.accent
                implicitHeight: 38
                onClicked: confirm.reject()
            }
        }
        onOpened: confirmNo.forceActiveFocus()
        onAccepted: Installs.uninstall(button.appId, button.choice.installedPath)
        // Focus goes back to where the dialog was opened from, or to the page.
        onClosed: if (uninstallButton.visible) uninstallButton.forceActiveFocus()
    }
}
