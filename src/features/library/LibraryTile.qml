import QtQuick
import Dovrek.Theme
import Dovrek.Widgets
import Dovrek.Downloads
import Dovrek.Providers
import Dovrek.Library

// One entry of the library: its state, version and masked licence key, and
// the fitting action (update, open, or install from the store). A running
// install shows its progress in place of the badge and the action.
Rectangle {
    id: tile
    // A library item (Installs.libraryItems()).
    property var item: ({})
    readonly property bool busy: installListener.active

    InstallListener {
        id: installListener
        appId: tile.item.appId !== undefined ? tile.item.appId : ""
    }
    // A licence names only the app's id; the catalogue knows its name and icon.
    LicensedApp {
        id: licensed
        appId: tile.item.isInstalled || tile.item.appId === undefined ? "" : tile.item.appId
    }
    readonly property string shownName: licensed.name !== "" ? licensed.name : (item.name !== undefined ? item.name : "")

    // Taller while the progress, with its speed line, is shown.
    implicitHeight: Math.max(76, texts.implicitHeight + 24)
    radius: 12
    color: AppTheme.colors.surface
    border.width: 1
    border.color: AppTheme.colors.border
    Accessible.role: Accessible.ListItem
    Accessible.name: shownName

    Rectangle {
        id: glyph
        anchors.left: parent.left
        anchors.leftMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        width: 48; height: 48; radius: 10
        color: AppTheme.colors.surfaceRaised
        Icon {
            anchors.centerIn: parent
            visible: !appIcon.ready
            name: "apps"; size: 26; color: AppTheme.colors.border
        }
        NetImage {
            id: appIcon
            objectName: "tileIcon"
            anchors.fill: parent
            anchors.margins: 6
            decodeToSize: true
            visible: licensed.iconUrl !== "" && ready
            address: licensed.iconUrl
            fillMode: Image.PreserveAspectFit
        }
    }

    Column {
        id: texts
        anchors.left: glyph.right
        anchors.leftMargin: 14
        anchors.right: action.left
        anchors.rightMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        spacing: 4
        Text {
            objectName: "tileName"
            width: parent.width
            text: tile.shownName
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: AppTheme.colors.textPrimary
            font.family: AppTheme.fontFamily
            font.pixelSize: 14
            font.weight: Font.DemiBold
        }
        JobProgress {
            objectName: "tileProgress"
            visible: tile.busy
            width: Math.min(parent.width, 320)
            barHeight: 4
            emptyStatus: "..."
            listener: installListener
        }
        Row {
            visible: !tile.busy
            spacing: 8
            StatusBadge {
                objectName: "tileBadge"
                text: tile.item.hasUpdate ? "Шинэчлэлт байна" : tile.item.isInstalled ? "Суулгасан" : "Суулгаагүй"
                tint: tile.item.hasUpdate ? AppTheme.colors.success
                      : tile.item.isInstalled ? AppTheme.colors.accentText : AppTheme.colors.textSecondary
            }
            Text {
                objectName: "tileVersion"
                anchors.verticalCenter: parent.verticalCenter
                visible: tile.item.version !== undefined && tile.item.version !== null
                text: visible ? "v" + tile.item.version : ""
                textFormat: Text.PlainText
                color: AppTheme.colors.textSecondary
                font: AppTheme.bodySmall
            }
        }
        UpdateHoldActions {
            objectName: "tileHold"
            visible: !tile.busy && tile.item.hasUpdate === true
            appId: tile.item.appId !== undefined ? tile.item.appId : ""
            version: tile.item.latestVersion ? tile.item.latestVersion : ""
        }
        Row {
            visible: !tile.busy && !!tile.item.heldMark
            spacing: 8
            StatusBadge {
                objectName: "tileHeldMark"
                anchors.verticalCenter: parent.verticalCenter
                text: tile.item.heldMark ? tile.item.heldMark : ""
                tint: AppTheme.colors.textSecondary
            }
            ActionBtn {
                objectName: "tileReleaseHold"
                text: "Буцаах"
                fill: AppTheme.colors.surfaceRaised
                textColor: AppTheme.colors.textPrimary
                onClicked: Installs.releaseHold(tile.item.appId)
            }
        }
        Text {
            objectName: "tileLicense"
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            text: Installs.maskLicense(tile.item.licenseKey)
            textFormat: Text.PlainText
            color: AppTheme.colors.textSecondary
            font.family: "Courier New"
            font.pixelSize: 11
        }
    }

    Item {
        id: action
        anchors.right: parent.right
        anchors.rightMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        width: tile.busy ? 0 : button.implicitWidth
        height: button.implicitHeight
        ActionBtn {
            id: button
            objectName: "tileAction"
            visible: !tile.busy
            text: tile.item.hasUpdate ? "Шинэчлэх" : tile.item.isInstalled ? "Нээх" : "Суулгах"
            fill: tile.item.hasUpdate ? AppTheme.colors.success
                  : tile.item.isInstalled ? AppTheme.colors.successSolid : AppTheme.colors.surfaceRaised
            textColor: !tile.item.hasUpdate && !tile.item.isInstalled ? AppTheme.colors.accentText : AppTheme.colors.labelOn(fill)
            onClicked: {
                const it = tile.item
                if (it.hasUpdate) {
                    if (!installListener.active)
                        Downloads.startUpdate(it.updateRequest)
                } else if (it.isInstalled) {
                    Installs.open(it.installedPath)
                } else {
                    // A licence knows only the application's id; the detail
                    // route takes it as well as a slug.
                    Navigation.push("/store/" + encodeURIComponent(it.appId))
                }
            }
        }
    }
}
