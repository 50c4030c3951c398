import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Dovrek.Theme
import Dovrek.Widgets
import Dovrek.Providers
import Dovrek.LanChat

// The conversation with the LAN peer the contact panel selected. Alive as
// long as the panel: while it exists this machine listens for LAN messages
// and announces itself, also while the screen is hidden.
Item {
    id: screen
    // The signed-in user's effective name, "" when there is none.
    property string userName: ""
    property bool windowShown: true
    readonly property alias chat: lan
    readonly property var peer: lan.selectedPeer

    LanChat {
        id: lan
        userName: screen.userName
        windowShown: screen.windowShown
        onFailed: (text) => Messenger.show(text)
        onMessageShown: if (conversation.item) conversation.item.scrollToBottom()
        onSelectedPeerChanged: if (conversation.item) conversation.item.reset()
    }

    FilePicker {
        id: picker
        title: "Select file to send"
        onPicked: (file) => lan.sendFile(file)
    }

    // The conversation's view is made when a peer is first chosen (until
    // then the screen only listens) and kept from then on: once loaded, the
    // binding gives way to a plain true.
    Loader {
        id: conversation
        anchors.fill: parent
        active: screen.peer !== undefined && screen.peer !== null
        sourceComponent: conversationView
        onLoaded: active = true
    }

    Component {
        id: conversationView
        ColumnLayout {
            id: view
            visible: screen.peer !== undefined && screen.peer !== null
            spacing: 0
            Component.onCompleted: scrollToBottom()

            function reset() {
                input.text = ""
                scrollToBottom()
            }

            // The list only estimates the height of rows it has not made, so
            // the animation heads for the estimated end and the view is then
            // put on the real one.
            function scrollToBottom() {
                Qt.callLater(function() {
                    if (list.visible && list.count > 0) {
                        scrollAnim.from = list.contentY
                        scrollAnim.to = Math.max(list.originY, list.originY + list.contentHeight - list.height)
                        scrollAnim.restart()
                    }
                })
            }

            function send() {
                const text = input.text
                if (text.trim() === "" || !screen.peer)
                    return
                input.text = ""
                lan.sendText(text)
            }

            // Header
            Rectangle {
                Layout.fillWidth: true
                Layout.preferredHeight: 60
                color: AppTheme.colors.surface
                RowLayout {
                    anchors.fill: parent
                    anchors.leftMargin: 10
                    anchors.rightMargin: 10
                    spacing: 10
                    RoundIconButton {
                        objectName: "backButton"
                        icon: "chevron_left"
                        tip: "Буцах"
                        onActivated: lan.back()
                    }
                    GlowAvatar {
                        name: screen.peer ? screen.peer.name : ""
                        size: 38
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        Text {
                            objectName: "peerName"
                            Layout.fillWidth: true
                            text: screen.peer ? screen.peer.name : ""
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            color: AppTheme.colors.textPrimary
                            font.family: AppTheme.fontFamily
                            font.pixelSize: 14
                            font.bold: true
                        }
                        RowLayout {
                            spacing: 5
                            Rectangle { width: 6; height: 6; radius: 3; color: AppTheme.colors.success }
                            Text {
                                text: "Online · LAN"
                                color: AppTheme.colors.success
                                font.family: AppTheme.fontFamily
                                font.pixelSize: 11
                            }
                            Text {
                                // The name is what the peer claims; the address is where it is.
                                objectName: "peerAddress"
                                text: screen.peer ? screen.peer.address : ""
                                textFormat: Text.PlainText
                                color: AppTheme.colors.textSecondary
                                font.family: AppTheme.fontFamily
                                font.pixelSize: 11
                            }
                        }
                    }
                }
            }
            Divider { Layout.fillWidth: true; height: 1 }

            // Messages
            Item {
                Layout.fillWidth: true
                Layout.fillHeight: true
                ColumnLayout {
                    objectName: "emptyConversation"
                    anchors.centerIn: parent
                    visible: list.count === 0
                    spacing: 10
                    GlowAvatar {
                        Layout.alignment: Qt.AlignHCenter
                        name: screen.peer ? screen.peer.name : ""
                        size: 72
                    }
                    Text {
                        Layout.alignment: Qt.AlignHCenter
                        Layout.maximumWidth: screen.width - 40
                        text: screen.peer ? screen.peer.name : ""
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        color: AppTheme.colors.textPrimary
                        font.family: AppTheme.fontFamily
                        font.pixelSize: 15
                        font.bold: true
                    }
                    Text {
                        Layout.alignment: Qt.AlignHCenter
                        text: "Яриа эхэлнэ үү"
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        color: AppTheme.colors.textSecondary
                        font.family: AppTheme.fontFamily
                        font.pixelSize: 12
                    }
                }
                // A flooded conversation keeps its newest messages; the user
                // sees that older ones were dropped.
                Text {
                    id: droppedNote
                    objectName: "droppedNote"
                    anchors.top: parent.top
                    anchors.topMargin: 10
                    width: parent.width
                    visible: list.visible && lan.conversation.dropped > 0
                    text: "Өмнөх " + lan.conversation.dropped + " мессеж хасагдсан"
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    horizontalAlignment: Text.AlignHCenter
                    color: AppTheme.colors.textSecondary
                    font.family: AppTheme.fontFamily
                    font.pixelSize: 11
                }
                ListView {
                    id: list
                    objectName: "messageList"
                    anchors.fill: parent
                    anchors.margins: 10
                    anchors.topMargin: droppedNote.visible ? droppedNote.height + 18 : 10
                    clip: true
                    visible: count > 0
                    spacing: 4
                    model: lan.conversation
                    delegate: MessageBubble { chat: lan }
                    ScrollBar.vertical: ThemedScrollBar {}
                    NumberAnimation {
                        id: scrollAnim
                        target: list
                        property: "contentY"
                        duration: 250
                        easing.type: Easing.OutCubic
                        onFinished: list.positionViewAtEnd()
                    }
                }
            }

            // Input bar
            RowLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 10
                Layout.rightMargin: 10
                Layout.topMargin: 8
                Layout.bottomMargin: WindowMode.isExpanded ? 12 : 52
                spacing: 8
                RoundIconButton {
                    objectName: "attachButton"
                    Layout.alignment: Qt.AlignBottom
                    Layout.bottomMargin: 3
                    icon: "add"
                    tip: "Файл илгээх"
                    onActivated: picker.pick()
                }
                Rectangle {
                    Layout.fillWidth: true
                    Layout.preferredHeight: Math.max(38, Math.min(120, input.implicitHeight + 4))
                    radius: 19
                    color: AppTheme.colors.surfaceRaised
                    border.color: input.activeFocus ? AppTheme.colors.accent : AppTheme.colors.controlEdge
                    ScrollView {
                        anchors.fill: parent
                        anchors.leftMargin: 8
                        anchors.rightMargin: 8
                        TextArea {
                            id: input
                            objectName: "messageField"
                            placeholderText: "Мессеж..."
                            placeholderTextColor: AppTheme.colors.textSecondary
                            textFormat: TextEdit.PlainText
                            wrapMode: TextEdit.Wrap
                            color: AppTheme.colors.textPrimary
                            font.family: AppTheme.fontFamily
                            font.pixelSize: 13
                            background: null
                            Accessible.name: "Мессеж..."
                            // Enter sends; Shift+Enter starts a new line.
                            Keys.onReturnPressed: (event) => {
                                if (event.modifiers & Qt.ShiftModifier) event.accepted = false
                                else view.send()
                            }
                            Keys.onEnterPressed: view.send()
                            Keys.onTabPressed: FocusChain.move(input, true)
                            Keys.onBacktabPressed: FocusChain.move(input, false)
                        }
                    }
                }
                RoundIconButton {
                    id: sendButton
                    objectName: "sendButton"
                    Layout.alignment: Qt.AlignBottom
                    Layout.bottomMargin: 3
                    width: 36
                    height: 36
                    icon: "arrow_upward"
                    tip: "Илгээх"
                    enabled: input.text.trim() !== ""
                    fill: enabled ? (hovered ? AppTheme.colors.accentHover : AppTheme.colors.accent)
                                  : AppTheme.colors.surfaceRaised
                    iconColor: enabled ? "white" : AppTheme.colors.textSecondary
                    onActivated: view.send()
                    Rectangle {
                        // A soft glow around the enabled button, wider under the mouse.
                        z: -1
                        anchors.centerIn: parent
                        visible: sendButton.enabled
                        width: parent.width + (sendButton.hovered ? 12 : 6)
                        height: width
                        radius: width / 2
                        color: Qt.rgba(AppTheme.colors.accent.r, AppTheme.colors.accent.g, AppTheme.colors.accent.b, 0.25)
                    }
                }
            }
        }
    }
}
