import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Dovrek.Theme
import Dovrek.Widgets
import Dovrek.Providers
import Dovrek.LanChat
import Dovrek.Contacts

// The chat section's content: three views on top of one another, all alive
// while hidden so that the LAN chat keeps listening and the friends manager
// keeps its lists. The LAN conversation shows while a LAN peer is active,
// else the friends manager after "Найз нэмэх", else the contact list.
Item {
    id: panel
    // The signed-in user's effective name, "" when there is none.
    property string userName: ""
    property bool windowShown: true
    property bool friendsManagerShown: false
    readonly property bool lanActive: WindowMode.activeLanPeer !== undefined
                                      && WindowMode.activeLanPeer !== null
    readonly property alias contacts: contacts
    readonly property alias lanScreen: lanScreen

    ChatPanelState {
        id: contacts
        unreadCounts: lanScreen.chat.unreadCounts
    }

    LanChatScreen {
        id: lanScreen
        objectName: "lanChatScreen"
        anchors.fill: parent
        visible: panel.lanActive
        userName: panel.userName
        windowShown: panel.windowShown
    }

    // The friends manager; its back button returns to the contact list. It
    // is made the first time it is asked for (the shell's first frame does
    // not pay for it, nor its first loads) and then kept with its lists.
    Loader {
        id: friendsManager
        objectName: "friendsManager"
        anchors.fill: parent
        visible: !panel.lanActive && panel.friendsManagerShown
        // Once loaded, the binding gives way to a plain true.
        active: !panel.lanActive && panel.friendsManagerShown
        source: "qrc:/Dovrek/OnlineChat/OnlineChatScreen.qml"
        onLoaded: {
            active = true
            item.back.connect(function() {
                panel.friendsManagerShown = false
                addFriendButton.forceActiveFocus(Qt.OtherFocusReason)
            })
            item.takeFocus()
        }
    }
    onFriendsManagerShownChanged: if (friendsManagerShown && friendsManager.item) friendsManager.item.takeFocus()

    ColumnLayout {
        id: contactList
        objectName: "contactList"
        anchors.fill: parent
        visible: !panel.lanActive && !panel.friendsManagerShown
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.preferredHeight: 52
            Layout.leftMargin: 14
            Layout.rightMargin: 10
            spacing: 6
            Text {
                Layout.fillWidth: true
                text: "Харилцагчид"
                elide: Text.ElideRight
                Accessible.role: Accessible.Heading
                Accessible.name: text
                color: AppTheme.colors.textPrimary
                font.family: AppTheme.fontFamily
                font.pixelSize: 16
                font.bold: true
            }
            RoundIconButton {
                objectName: "scanButton"
                icon: "wifi_tethering"
                tip: "LAN скан"
                busy: WindowMode.lanDiscovering
                onActivated: contacts.requestScan()
            }
            RoundIconButton {
                id: addFriendButton
                objectName: "addFriendButton"
                icon: "person_add"
                tip: "Найз нэмэх"
                onActivated: panel.friendsManagerShown = true
            }
        }
        Divider { Layout.fillWidth: true; height: 1 }

        // The friends come from the backend: while it cannot be reached, the
        // list says so (LAN peers work on).
        OfflineBar {
            objectName: "offlineBar"
            Layout.fillWidth: true
            text: StoreConnection.offline ? StoreConnection.needsConnection : ""
        }

        Rectangle {
            objectName: "searchFrame"
            Layout.fillWidth: true
            Layout.margins: 10
            Layout.preferredHeight: 36
            radius: 18
            color: AppTheme.colors.surfaceRaised
            // The field's edge reads at 3:1 on the panel, as every control's does.
            border.width: 1
            border.color: search.activeFocus ? AppTheme.colors.accent : AppTheme.colors.controlEdge
            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 10
                anchors.rightMargin: 6
                spacing: 6
                Icon { name: "search"; size: 18; color: AppTheme.colors.textSecondary }
                TextField {
                    id: search
                    objectName: "searchField"
                    Layout.fillWidth: true
                    placeholderText: "Хайх..."
                    placeholderTextColor: AppTheme.colors.textSecondary
                    color: AppTheme.colors.textPrimary
                    font.family: AppTheme.fontFamily
                    font.pixelSize: 13
                    background: null
                    Accessible.name: "Хайх..."
                    onTextChanged: contacts.filter = text
                }
                RoundIconButton {
                    objectName: "clearSearch"
                    visible: search.text !== ""
                    width: 24
                    height: 24
                    icon: "close"
                    tip: "Цэвэрлэх"
                    onActivated: search.text = ""
                }
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Spinner {
                anchors.centerIn: parent
                visible: contacts.showSpinner
                width: 28
                height: 28
            }
            ColumnLayout {
                objectName: "emptyContacts"
                anchors.centerIn: parent
                visible: !contacts.showSpinner && contacts.model.count === 0
                spacing: 8
                Rectangle {
                    Layout.alignment: Qt.AlignHCenter
                    width: 56
                    height: 56
                    radius: 28
                    color: AppTheme.colors.surfaceRaised
                    Icon { anchors.centerIn: parent; name: "people"; size: 28; color: AppTheme.colors.textSecondary }
                }
                Text {
                    Layout.alignment: Qt.AlignHCenter
                    text: "Харилцагч байхгүй"
                    color: AppTheme.colors.textPrimary
                    font.family: AppTheme.fontFamily
                    font.pixelSize: 14
                }
                Text {
                    Layout.alignment: Qt.AlignHCenter
                    text: "LAN скан хийх эсвэл найз нэмнэ үү"
                    color: AppTheme.colors.textSecondary
                    font.family: AppTheme.fontFamily
                    font.pixelSize: 12
                }
            }
            ListView {
                id: rows
                objectName: "contactRows"
                anchors.fill: parent
                clip: true
                visible: !contacts.showSpinner && count > 0
                model: contacts.model
                delegate: ContactRow {
                    onActivated: contacts.activate(index)
                }
                // LAN, then online, then offline friends, each under its label.
                section.property: "kind"
                section.delegate: RowLayout {
                    id: sectionHeader
                    required property string section
                    readonly property color tint: section === "lan" ? AppTheme.colors.success
                                                : section === "online" ? AppTheme.colors.accent
                                                : AppTheme.colors.textSecondary
                    width: rows.width
                    height: 30
                    spacing: 6
                    Item { width: 8 }
                    Icon {
                        name: sectionHeader.section === "lan" ? "wifi"
                            : sectionHeader.section === "online" ? "public" : "public_off"
                        size: 14
                        color: sectionHeader.tint
                    }
                    Text {
                        objectName: "sectionLabel"
                        Layout.fillWidth: true
                        Accessible.role: Accessible.Heading
                        Accessible.name: text
                        text: contacts.model.sectionTitles[sectionHeader.section] ?? ""
                        color: sectionHeader.tint
                        font.family: AppTheme.fontFamily
                        font.pixelSize: 11
                        font.bold: true
                    }
                }
                ScrollBar.vertical: ThemedScrollBar {}
            }
        }
    }

    // The dialog is made with the first stale contact and kept afterwards
    // (once loaded, the binding gives way to a plain true): most panels
    // have none to offer.
    Loader {
        anchors.fill: parent
        active: contacts.staleContact.userId !== undefined
        onLoaded: active = true
        sourceComponent: Item {
            Dialog {
                id: staleDialog
                objectName: "staleDialog"
                readonly property string name: contacts.staleContact.displayName !== undefined
                                                ? contacts.staleContact.displayName : ""
                property bool answered: false
                anchors.centerIn: parent
                width: Math.min(panel.width - 24, 340)
                modal: true
                title: "Идэвхгүй хэрэглэгч"
                visible: contacts.staleContact.userId !== undefined
                // Takes the focus on its safe answer; Enter presses the button in focus.
                focus: true
                onOpened: {
                    answered = false
                    keepButton.forceActiveFocus()
                }
                onClosed: if (!answered) contacts.answerStale(false)
                contentItem: Text {
                    text: staleDialog.name + " 15 хоногоос дээш хугацаанд идэвхгүй байна.\nУстгаж чатын түүхийг арилгах уу?"
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: AppTheme.colors.textPrimary
                    font.family: AppTheme.fontFamily
                    font.pixelSize: 13
                }
                footer: RowLayout {
                    spacing: 8
                    Item { Layout.fillWidth: true }
                    Button {
                        id: keepButton
                        objectName: "keepButton"
                        text: "Хадгалах"
                        flat: true
                        Accessible.onPressAction: clicked()
                        Keys.onReturnPressed: clicked()
                        Keys.onEnterPressed: clicked()
                        FocusRing {}
                        onClicked: { staleDialog.answered = true; staleDialog.close(); contacts.answerStale(false) }
                    }
                    Button {
                        objectName: "removeButton"
                        text: "Устгах"
                        Layout.rightMargin: 12
                        Layout.bottomMargin: 12
                        Accessible.onPressAction: clicked()
                        Keys.onReturnPressed: clicked()
                        Keys.onEnterPressed: clicked()
                        FocusRing {}
                        background: Rectangle { radius: 6; color: AppTheme.colors.error }
                        contentItem: Text {
                            text: "Устгах"
                            color: AppTheme.colors.labelOn(AppTheme.colors.error)
                            horizontalAlignment: Text.AlignHCenter
                            font.family: AppTheme.fontFamily
                        }
                        onClicked: { staleDialog.answered = true; staleDialog.close(); contacts.answerStale(true) }
                    }
                }
            }
        }
    }

    Component.onCompleted: Qt.callLater(contacts.checkStaleContacts)
}
