import QtQuick
import QtQuick.Controls.Basic
import Dovrek.Theme
import Dovrek.Widgets
import Dovrek.Providers
import Dovrek.OnlineChat

// The chat window's one screen: header, the conversation, the input bar, and
// an overlay while files are dragged over it. Always in the dark look.
Rectangle {
    id: screen
    property string receiverId: ""
    property string name: ""
    property string userId: ""
    property appColors colors: AppTheme.darkColors
    readonly property alias session: session
    readonly property alias input: field
    // The user this window was opened for has signed out, or another signed in.
    readonly property bool stopped: session.stopNotice !== ""
    signal startMove()
    signal minimize()
    signal closeWindow()

    color: colors.background

    FirstFrameLog { screen: "chat" }
    ChatSession {
        id: session
        receiverId: screen.receiverId
        userId: screen.userId
        onAppended: list.newMessages()
        onNotice: (text) => snack.show(text)
    }
    FilePicker {
        id: picker
        onPicked: (file) => session.uploadFiles([file])
    }

    // Header.
    Rectangle {
        id: header
        width: parent.width
        height: 52
        color: screen.colors.surface
        OnlineAvatar {
            id: avatar
            objectName: "headerAvatar"
            x: 12
            anchors.verticalCenter: parent.verticalCenter
            size: 32
            name: screen.name
            accent: screen.colors.accent
        }
        Text {
            id: title
            objectName: "headerName"
            anchors.left: avatar.right
            anchors.leftMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, parent.width - 160)
            text: screen.name
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: screen.colors.textPrimary
            font.family: AppTheme.fontFamily
            font.pixelSize: 15
            font.weight: Font.DemiBold
        }
        // The empty part of the header moves the window.
        Item {
            objectName: "dragArea"
            anchors.left: title.right
            anchors.right: buttons.left
            height: parent.height
            DragHandler {
                target: null
                onActiveChanged: if (active) screen.startMove()
            }
        }
        Row {
            id: buttons
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4
            ChatHeaderBtn {
                objectName: "minimizeBtn"
                colors: screen.colors
                icon: "remove"
                label: "Жижгэрүүлэх"
                onActivated: screen.minimize()
            }
            ChatHeaderBtn {
                objectName: "closeBtn"
                colors: screen.colors
                icon: "close"
                label: "Хаах"
                hoverColor: screen.colors.error
                onActivated: screen.closeWindow()
            }
        }
    }
    Rectangle {
        id: headerLine
        anchors.top: header.bottom
        width: parent.width
        height: 1
        color: screen.colors.border
    }

    // The conversation needs the backend: while it cannot be reached, this
    // says so above the messages.
    OfflineBar {
        id: offlineBar
        objectName: "offlineBar"
        anchors.top: headerLine.bottom
        colors: screen.colors
        text: StoreConnection.offline ? StoreConnection.needsConnection : ""
    }

    // Messages.
    Item {
        anchors.top: offlineBar.bottom
        anchors.bottom: inputBar.top
        width: parent.width

        Spinner {
            objectName: "chatSpinner"
            anchors.centerIn: parent
            color: screen.colors.accent
            visible: !session.authReady || session.loading
        }
        Column {
            objectName: "emptyConversation"
            anchors.centerIn: parent
            spacing: 10
            visible: session.authReady && !session.loading && list.count === 0
            OnlineAvatar {
                objectName: "bigAvatar"
                anchors.horizontalCenter: parent.horizontalCenter
                size: 64
                name: screen.name
                accent: screen.colors.accent
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: screen.name
                textFormat: Text.PlainText
                color: screen.colors.textPrimary
                font.family: AppTheme.fontFamily
                font.pixelSize: 15
                font.weight: Font.DemiBold
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Мессеж эхлүүлээрэй"
                color: screen.colors.textSecondary
                font.family: AppTheme.fontFamily
                font.pixelSize: 13
            }
        }
        ListView {
            id: list
            objectName: "messageList"
            // The view follows the newest message until the user scrolls up;
            // back at the end, or through the marker, it follows again.
            property bool following: true
            // Messages came while the user was scrolled up.
            property bool unseen: false
            // The view is moving itself to the end: not the user's scrolling.
            property bool placing: false
            // The newest message has been on screen since the conversation
            // loaded.
            property bool newestShown: false
            property real lastContentY: 0

            anchors.fill: parent
            topMargin: 8
            bottomMargin: 8
            clip: true
            visible: count > 0
            model: session.messages
            delegate: Bubble {
                required text
                required isMine
                required isFile
                required label
                required link
                width: ListView.view.width
                colors: screen.colors
            }
            ScrollBar.vertical: ThemedScrollBar {}

            function endY() {
                return Math.max(originY - topMargin, originY + contentHeight + bottomMargin - height)
            }
            function newMessages() {
                if (following)
                    stick.later(true)
                else
                    unseen = true
            }
            // From the marker, or after the user's own send.
            function followNewest() {
                following = true
                stick.later(false)
            }
            // Lays out the end and goes there: the heights of rows not laid
            // out yet are only estimated, so an end computed from them falls
            // short; positionViewAtEnd places the last row itself.
            function placeAtEnd(animated) {
                toEnd.stop()
                placing = true
                forceLayout()
                const from = contentY
                positionViewAtEnd()
                const to = contentY
                if (animated && to > from && to - from < height) {
                    contentY = from
                    toEnd.to = to
                    toEnd.restart()
                    return
                }
                reachedEnd()
            }
            function reachedEnd() {
                positionViewAtEnd()
                lastContentY = contentY
                placing = false
                if (count > 0 && !session.loading)
                    newestShown = true
            }

            onFollowingChanged: {
                session.messages.followingNewest = following
                if (following)
                    unseen = false
            }
            onCountChanged: if (following) stick.later(false)
            onContentHeightChanged: if (following && !placing) stick.later(false)
            onHeightChanged: if (following && !placing) stick.later(false)
            onContentYChanged: {
                if (placing || count === 0)
                    return
                const up = contentY < lastContentY
                lastContentY = contentY
                if (contentY >= endY() - 24)
                    following = true
                else if (up)
                    following = false
                // Older messages come in above as the top draws near.
                if (!following && session.messages.hasOlder
                        && contentY - originY < height)
                    Qt.callLater(session.messages.showOlder)
            }

            NumberAnimation {
                id: toEnd
                target: list
                property: "contentY"
                duration: 200
                easing.type: Easing.OutCubic
                onFinished: list.reachedEnd()
            }
            // Moves once the new rows are laid out.
            Timer {
                id: stick
                property bool animated: false
                function later(animate) {
                    animated = animated || animate
                    restart()
                }
                interval: 0
                onTriggered: {
                    const animate = animated
                    animated = false
                    if (list.visible)
                        list.placeAtEnd(animate)
                }
            }
        }
        // Logs when the newest message of the loaded conversation is first
        // drawn (the benchmarks read it).
        Loader {
            active: list.newestShown
            sourceComponent: FirstFrameLog { screen: "chat newest" }
        }
        Rectangle {
            id: marker
            objectName: "newMessagesMarker"
            readonly property string label: "Шинэ мессеж"
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 12
            width: markerRow.implicitWidth + 28
            height: 32
            radius: 16
            visible: list.visible && !list.following && list.unseen
            color: markerMouse.containsMouse ? screen.colors.accentHover : screen.colors.accent
            Accessible.role: Accessible.Button
            Accessible.name: label
            Accessible.onPressAction: list.followNewest()
            activeFocusOnTab: true
            Keys.onReturnPressed: list.followNewest()
            Keys.onEnterPressed: list.followNewest()
            Keys.onSpacePressed: list.followNewest()
            FocusRing { border.color: screen.colors.accent }
            Row {
                id: markerRow
                anchors.centerIn: parent
                spacing: 4
                Icon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "arrow_downward"
                    size: 16
                    color: "white"
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: marker.label
                    color: "white"
                    font.family: AppTheme.fontFamily
                    font.pixelSize: 13
                    font.weight: Font.DemiBold
                }
            }
            MouseArea {
                id: markerMouse
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: list.followNewest()
            }
        }
    }

    // Input bar.
    Rectangle {
        id: inputBar
        anchors.bottom: parent.bottom
        width: parent.width
        height: screen.stopped ? stopText.implicitHeight + 24
                               : Math.min(140, field.implicitHeight + 24)
        color: screen.colors.surface
        Rectangle {
            width: parent.width
            height: 1
            color: screen.colors.border
        }
        // A stopped window sends nothing more; this says why in place of the
        // input.
        Text {
            id: stopText
            objectName: "stopNotice"
            anchors.centerIn: parent
            width: parent.width - 32
            visible: screen.stopped
            text: session.stopNotice
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            color: screen.colors.error
            font.family: AppTheme.fontFamily
            font.pixelSize: 13
            Accessible.role: Accessible.AlertMessage
            Accessible.name: text
        }
        Rectangle {
            id: attachBtn
            visible: !screen.stopped
            objectName: "attachBtn"
            x: 10
            anchors.verticalCenter: parent.verticalCenter
            width: 34
            height: 34
            radius: 17
            color: attachMouse.containsMouse && !session.uploading ? screen.colors.surfaceRaised : "transparent"
            Accessible.role: Accessible.Button
            Accessible.name: "Файл илгээх"
            Accessible.onPressAction: if (!session.uploading) picker.pick()
            activeFocusOnTab: true
            Keys.onReturnPressed: if (!session.uploading) picker.pick()
            Keys.onSpacePressed: if (!session.uploading) picker.pick()
            FocusRing { border.color: screen.colors.accent }
            Icon {
                anchors.centerIn: parent
                visible: !session.uploading
                name: "attach_file"
                color: attachMouse.containsMouse ? screen.colors.accent : screen.colors.textSecondary
            }
            Spinner {
                objectName: "uploadSpinner"
                anchors.centerIn: parent
                width: 18
                height: 18
                color: screen.colors.accent
                visible: session.uploading
            }
            MouseArea {
                id: attachMouse
                anchors.fill: parent
                hoverEnabled: true
                onClicked: if (!session.uploading) picker.pick()
            }
            ToolTip.visible: attachMouse.containsMouse
            ToolTip.text: "Файл илгээх"
            ToolTip.delay: 500
        }
        ScrollView {
            id: fieldBox
            // A scroll view is a focus scope: it must hold the focus for the
            // field inside to have it when the window opens.
            focus: true
            visible: !screen.stopped
            anchors.left: attachBtn.right
            anchors.leftMargin: 8
            anchors.right: sendBtn.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            height: parent.height - 16
            TextArea {
                id: field
                objectName: "messageField"
                placeholderText: "Мессеж..."
                placeholderTextColor: screen.colors.textSecondary
                color: screen.colors.textPrimary
                textFormat: TextEdit.PlainText
                wrapMode: TextEdit.Wrap
                font.family: AppTheme.fontFamily
                font.pixelSize: 13
                focus: true
                Accessible.name: placeholderText
                background: Rectangle {
                    radius: 18
                    color: screen.colors.background
                    border.width: 1
                    border.color: field.activeFocus ? screen.colors.accent : screen.colors.controlEdge
                }
                leftPadding: 14
                rightPadding: 14
                // Enter sends; Shift+Enter is a line break.
                Keys.onPressed: (event) => {
                    if ((event.key === Qt.Key_Return || event.key === Qt.Key_Enter)
                            && !(event.modifiers & Qt.ShiftModifier)) {
                        event.accepted = true
                        screen.send()
                    }
                }
                Keys.onTabPressed: FocusChain.move(field, true)
                Keys.onBacktabPressed: FocusChain.move(field, false)
            }
        }
        Rectangle {
            id: sendBtn
            objectName: "sendBtn"
            visible: !screen.stopped
            readonly property bool enabled_: field.text.trim() !== ""
            anchors.right: parent.right
            anchors.rightMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            width: 36
            height: 36
            radius: 18
            color: !enabled_ ? screen.colors.surfaceRaised
                   : sendMouse.containsMouse ? screen.colors.accentHover : screen.colors.accent
            Accessible.role: Accessible.Button
            Accessible.name: "Илгээх"
            Accessible.onPressAction: screen.send()
            activeFocusOnTab: enabled_
            Keys.onReturnPressed: screen.send()
            Keys.onSpacePressed: screen.send()
            FocusRing { border.color: screen.colors.accent }
            Icon {
                anchors.centerIn: parent
                name: "arrow_upward"
                color: sendBtn.enabled_ ? "white" : screen.colors.textSecondary
            }
            MouseArea {
                id: sendMouse
                anchors.fill: parent
                hoverEnabled: true
                enabled: sendBtn.enabled_
                cursorShape: sendBtn.enabled_ ? Qt.PointingHandCursor : Qt.ArrowCursor
                onClicked: screen.send()
            }
            ToolTip.visible: sendMouse.containsMouse
            ToolTip.text: "Илгээх"
            ToolTip.delay: 500
        }
    }

    // Files dropped anywhere on the window are uploaded.
    DropArea {
        id: drop
        anchors.fill: parent
        enabled: !screen.stopped
        keys: ["text/uri-list"]
        onDropped: (event) => {
            session.uploadFiles(event.urls)
            event.acceptProposedAction()
        }
    }
    Rectangle {
        objectName: "dropOverlay"
        anchors.fill: parent
        visible: drop.containsDrag
        color: Qt.alpha(screen.colors.accent, 0.15)
        border.width: 2
        border.color: screen.colors.accent
        Column {
            anchors.centerIn: parent
            spacing: 8
            Icon {
                anchors.horizontalCenter: parent.horizontalCenter
                name: "upload_file"
                size: 44
                color: screen.colors.accent
            }
            Text {
                text: "Файлыг энд оруулна уу"
                color: screen.colors.accentText
                font.family: AppTheme.fontFamily
                font.pixelSize: 14
                font.weight: Font.DemiBold
            }
        }
    }

    // Notices on the error colour.
    Rectangle {
        id: snack
        objectName: "snack"
        property string text: ""
        function show(message) {
            text = message
            opacity = 1
            hideSnack.restart()
        }
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: inputBar.top
        anchors.bottomMargin: 12
        width: Math.min(parent.width - 32, snackText.implicitWidth + 32)
        height: snackText.implicitHeight + 20
        radius: 8
        color: screen.colors.error
        opacity: 0
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: 180 } }
        Accessible.role: Accessible.AlertMessage
        Accessible.name: text
        Text {
            id: snackText
            anchors.centerIn: parent
            width: Math.min(implicitWidth, screen.width - 64)
            text: snack.text
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: "white"
            font.family: AppTheme.fontFamily
            font.pixelSize: 13
        }
        Timer {
            id: hideSnack
            interval: 4000
            onTriggered: snack.opacity = 0
        }
    }

    function send() {
        if (session.send(field.text)) {
            field.clear()
            list.followNewest()
        }
    }
}
