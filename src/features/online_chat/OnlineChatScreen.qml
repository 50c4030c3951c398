import QtQuick
import QtQuick.Controls.Basic
import Dovrek.Theme
import Dovrek.Widgets
import Dovrek.Providers
import Dovrek.Auth
import Dovrek.OnlineChat

// The friends manager: friends by online state, user search with the action
// each relation allows, and the requests addressed to the user. All of it
// needs the backend, and says so while it cannot be reached. It keeps its
// lists while hidden; whoever holds it passes `onBack` behaviour through the
// `back` signal.
Rectangle {
    id: screen
    // The signed-in user, never shown among search results.
    property string myId: Auth.signedIn ? Auth.user.id : ""
    property bool requestsView: false
    signal back()

    color: AppTheme.colors.background
    clip: true

    FriendsManager {
        id: manager
        myId: screen.myId
        onNotice: (text) => Messenger.show(text, 4000)
    }
    // For tests and the shell: the state behind the view.
    readonly property alias manager: manager

    // The keyboard focus onto the view on show (its back button).
    function takeFocus() {
        (requestsView ? requestsBackBtn : backBtn).forceActiveFocus(Qt.OtherFocusReason)
    }
    // Escape steps back: from the requests to the list, out of a search, then
    // out of the manager.
    Keys.onEscapePressed: {
        if (requestsView) {
            requestsView = false
            takeFocus()
        } else if (manager.searchMode) {
            manager.clearSearch()
            takeFocus()
        } else {
            back()
        }
    }

    component RoundBackBtn: SmallBtn {
        icon: "arrow_back"
        label: "Буцах"
        tint: AppTheme.colors.textSecondary
    }
    component Caption: Text {
        textFormat: Text.PlainText
        color: AppTheme.colors.textSecondary
        font.family: AppTheme.fontFamily
        font.pixelSize: 13
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
    }

    // Friends need the backend: while it cannot be reached, this says so
    // above both views.
    OfflineBar {
        id: offlineBar
        objectName: "offlineBar"
        text: StoreConnection.offline ? StoreConnection.needsConnection : ""
    }

    // List view.
    Item {
        objectName: "listView"
        anchors.top: offlineBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        visible: !screen.requestsView

        Row {
            id: header
            x: 14
            y: 12
            height: 32
            spacing: 10
            RoundBackBtn {
                id: backBtn
                objectName: "backBtn"
                anchors.verticalCenter: parent.verticalCenter
                onActivated: screen.back()
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "Найз нэмэх"
                color: AppTheme.colors.textPrimary
                font.family: AppTheme.fontFamily
                font.pixelSize: 16
                font.weight: Font.DemiBold
            }
        }

        TextField {
            id: searchField
            objectName: "searchField"
            anchors.top: header.bottom
            anchors.topMargin: 10
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.margins: 14
            height: 38
            leftPadding: 34
            rightPadding: manager.searchMode ? 34 : 10
            placeholderText: "Хэрэглэгч хайх..."
            placeholderTextColor: AppTheme.colors.textSecondary
            color: AppTheme.colors.textPrimary
            font.family: AppTheme.fontFamily
            font.pixelSize: 13
            Accessible.name: placeholderText
            text: manager.searchText
            onTextEdited: manager.searchText = text
            onPressed: manager.searchMode = true
            onActiveFocusChanged: if (activeFocus) manager.searchMode = true
            background: Rectangle {
                radius: 10
                color: AppTheme.colors.surface
                border.width: 1
                border.color: searchField.activeFocus ? AppTheme.colors.accent : AppTheme.colors.controlEdge
            }
            Icon {
                x: 10
                anchors.verticalCenter: parent.verticalCenter
                name: "search"
                size: 18
                color: AppTheme.colors.textSecondary
            }
            SmallBtn {
                objectName: "clearSearchBtn"
                visible: manager.searchMode
                anchors.right: parent.right
                anchors.rightMargin: 6
                anchors.verticalCenter: parent.verticalCenter
                width: 24
                height: 24
                icon: "close"
                label: "Цэвэрлэх"
                tint: AppTheme.colors.textSecondary
                onActivated: {
                    manager.clearSearch()
                    searchField.focus = false
                }
            }
        }

        Rectangle {
            id: requestsStrip
            objectName: "requestsStrip"
            anchors.top: searchField.bottom
            anchors.topMargin: visible ? 8 : 0
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.margins: 14
            height: visible ? 34 : 0
            visible: !manager.searchMode && manager.requestCount > 0
            radius: 8
            color: Qt.alpha(AppTheme.colors.accent, stripMouse.containsMouse ? 0.16 : 0.08)
            activeFocusOnTab: visible
            Accessible.role: Accessible.Button
            Accessible.name: stripText.text
            Accessible.onPressAction: openRequests()
            Keys.onReturnPressed: openRequests()
            Keys.onEnterPressed: openRequests()
            Keys.onSpacePressed: openRequests()
            function openRequests() {
                screen.requestsView = true
                screen.takeFocus()
            }
            FocusRing {}
            Rectangle {
                id: dot
                x: 10
                anchors.verticalCenter: parent.verticalCenter
                width: 8
                height: 8
                radius: 4
                color: AppTheme.colors.accent
            }
            Text {
                id: stripText
                objectName: "requestsStripText"
                anchors.left: dot.right
                anchors.leftMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                text: "Найзын хүсэлт — " + manager.requestCount
                color: AppTheme.colors.accentText
                font.family: AppTheme.fontFamily
                font.pixelSize: 13
                font.weight: Font.DemiBold
            }
            Icon {
                anchors.right: parent.right
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                name: "chevron_right"
                color: AppTheme.colors.accent
            }
            MouseArea {
                id: stripMouse
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: requestsStrip.openRequests()
            }
        }

        Divider {
            id: divider
            anchors.top: requestsStrip.bottom
            anchors.topMargin: 10
            width: parent.width
        }

        // The body: search, loading, error, empty or the friends.
        Item {
            anchors.top: divider.bottom
            anchors.bottom: parent.bottom
            width: parent.width

            readonly property string shown: manager.searchMode
                ? (manager.searching ? "searching"
                   : manager.searchText.trim() === "" ? "searchHint"
                   : manager.results.length > 0 ? "results"
                   : manager.searchError !== "" ? "searchError" : "noResults")
                : manager.loading ? "loading"
                : manager.hasError ? "error"
                : manager.friendCount === 0 ? "empty" : "friends"

            Spinner {
                objectName: "spinner"
                anchors.centerIn: parent
                visible: parent.shown === "searching" || parent.shown === "loading"
            }
            Caption {
                objectName: "searchHint"
                visible: parent.shown === "searchHint"
                anchors.centerIn: parent
                width: parent.width - 40
                text: "Нэр эсвэл имэйл оруулна уу"
            }
            Caption {
                objectName: "searchError"
                visible: parent.shown === "searchError"
                anchors.centerIn: parent
                width: parent.width - 40
                text: manager.searchError
            }
            Caption {
                objectName: "noResults"
                visible: parent.shown === "noResults"
                anchors.centerIn: parent
                width: parent.width - 40
                text: "\"" + manager.searchText + "\" олдсонгүй"
            }
            Column {
                objectName: "errorView"
                visible: parent.shown === "error"
                anchors.centerIn: parent
                width: parent.width - 40
                spacing: 12
                Icon {
                    anchors.horizontalCenter: parent.horizontalCenter
                    name: "cloud_off"
                    size: 40
                    color: AppTheme.colors.textSecondary
                }
                Caption {
                    objectName: "errorText"
                    width: parent.width
                    text: manager.error
                }
                PrimaryButton {
                    objectName: "retryBtn"
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "Дахин оролдох"
                    onClicked: manager.reload()
                }
            }
            Column {
                objectName: "emptyView"
                visible: parent.shown === "empty"
                anchors.centerIn: parent
                width: parent.width - 40
                spacing: 8
                Icon {
                    anchors.horizontalCenter: parent.horizontalCenter
                    name: "group"
                    size: 40
                    color: AppTheme.colors.textSecondary
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "Найз нэмэх"
                    color: AppTheme.colors.textPrimary
                    font.family: AppTheme.fontFamily
                    font.pixelSize: 15
                    font.weight: Font.DemiBold
                }
                Caption {
                    width: parent.width
                    text: "Хэрэглэгч хайж найзаа нэмэарэй"
                }
            }
            ListView {
                objectName: "resultsList"
                anchors.fill: parent
                visible: parent.shown === "results"
                clip: true
                model: visible ? manager.results : []
                delegate: SearchResultRow {
                    required property var modelData
                    width: ListView.view.width
                    user: modelData
                    onChat: manager.openChat(user.id)
                    onAddFriend: manager.sendRequest(user.id)
                    onAccept: manager.acceptFromSearch(user.id)
                    onCancelOrDelete: manager.cancelOrDeleteRequest(user.id)
                }
                ScrollBar.vertical: ThemedScrollBar {}
            }
            // Only the rows in view have delegates, and those are reused
            // as the list scrolls: thousands of friends cost what one
            // screenful does.
            ListView {
                id: friendsList
                objectName: "friendsList"
                anchors.fill: parent
                visible: parent.shown === "friends"
                clip: true
                topMargin: 6
                reuseItems: true
                model: manager.friendRows
                section.property: "kind"
                section.delegate: Text {
                    required property string section
                    objectName: section === "online" ? "onlineLabel" : "offlineLabel"
                    leftPadding: 14
                    topPadding: 8
                    bottomPadding: 4
                    text: section === "online" ? "Онлайн · " + manager.onlineCount
                                               : "Офлайн · " + manager.offlineCount
                    color: AppTheme.colors.textSecondary
                    font.family: AppTheme.fontFamily
                    font.pixelSize: 11
                    font.weight: Font.DemiBold
                    font.letterSpacing: 0.6
                }
                delegate: FriendRow {
                    width: friendsList.width
                    onActivated: manager.openChat(userId)
                }
                ScrollBar.vertical: ThemedScrollBar {}
                FocusScroller { flickable: friendsList }
            }
        }
    }

    // Requests view.
    Item {
        objectName: "requestsView"
        anchors.top: offlineBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        visible: screen.requestsView

        Row {
            id: requestsHeader
            x: 14
            y: 12
            height: 32
            spacing: 10
            RoundBackBtn {
                id: requestsBackBtn
                objectName: "requestsBackBtn"
                anchors.verticalCenter: parent.verticalCenter
                onActivated: {
                    screen.requestsView = false
                    screen.takeFocus()
                }
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "Найзын хүсэлт"
                color: AppTheme.colors.textPrimary
                font.family: AppTheme.fontFamily
                font.pixelSize: 16
                font.weight: Font.DemiBold
            }
        }
        Divider {
            id: requestsDivider
            anchors.top: requestsHeader.bottom
            anchors.topMargin: 12
            width: parent.width
        }
        Caption {
            objectName: "noRequests"
            visible: manager.requestCount === 0
            anchors.top: requestsDivider.bottom
            anchors.topMargin: 40
            width: parent.width
            text: "Хүсэлт байхгүй байна"
        }
        ListView {
            objectName: "requestsList"
            anchors.top: requestsDivider.bottom
            anchors.bottom: parent.bottom
            width: parent.width
            clip: true
            model: manager.requests
            delegate: RequestRow {
                required property var modelData
                width: ListView.view.width
                request: modelData
                onAccept: manager.acceptRequest(request.id)
                onDecline: manager.declineRequest(request.id)
            }
        }
    }
}
