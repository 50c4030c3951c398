import QtQuick
import QtQuick.Controls.Basic
import Dovrek.Theme
import Dovrek.Widgets
import Dovrek.Providers
import Dovrek.AppDetail

// The reviews of one app, with the form to post one.
Column {
    id: section
    property string slug: ""
    readonly property var reviews: AppDetail.appReviews(slug)
    readonly property ReviewForm form: form

    spacing: 14

    ReviewForm {
        id: form
        slug: section.slug
        // A post that could not reach the backend says so; a refusal stays
        // silent, keeping the form as it was.
        onPosted: (ok) => {
            if (!ok && StoreConnection.offline)
                Messenger.show(StoreConnection.needsConnection, 4000)
        }
    }

    Text {
        text: "Сэтгэгдэл"
        color: AppTheme.colors.textPrimary
        font: AppTheme.headlineSmall
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }

    Row {
        objectName: "starButtons"
        spacing: 2
        Repeater {
            model: 5
            Rectangle {
                id: star
                required property int index
                readonly property int stars: index + 1
                readonly property bool filled: stars <= form.rating
                width: 34; height: 34; radius: 17
                color: starMouse.containsMouse || activeFocus ? AppTheme.colors.surfaceHover : "transparent"
                activeFocusOnTab: true
                Accessible.role: Accessible.Button
                Accessible.name: stars + " од"
                Accessible.onPressAction: form.choose(stars)
                Keys.onReturnPressed: form.choose(stars)
                Keys.onEnterPressed: form.choose(stars)
                Keys.onSpacePressed: form.choose(stars)
                Icon {
                    anchors.centerIn: parent
                    name: star.filled ? "star" : "star_border"
                    size: 26
                    color: star.filled ? "#F5C518" : AppTheme.colors.controlEdge
                }
                MouseArea {
                    id: starMouse
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: form.choose(star.stars)
                }
            }
        }
    }

    Row {
        width: parent.width
        spacing: 12
        ScrollView {
            id: commentBox
            width: parent.width - postButton.width - parent.spacing
            height: Math.min(comment.implicitHeight, comment.font.pixelSize * 2 * 1.5 + 22)
            TextArea {
                id: comment
                objectName: "commentField"
                placeholderText: "Сэтгэгдэл бичих..."
                placeholderTextColor: AppTheme.colors.textSecondary
                color: AppTheme.colors.textPrimary
                selectionColor: AppTheme.colors.accent
                selectedTextColor: "white"
                font: AppTheme.bodyMedium
                wrapMode: TextEdit.Wrap
                selectByMouse: true
                padding: 10
                text: form.comment
                textFormat: TextEdit.PlainText
                onTextChanged: form.comment = text
                // Tab moves on to "Нийтлэх"; the review takes no tab characters.
                Keys.onTabPressed: FocusChain.move(comment, true)
                Keys.onBacktabPressed: FocusChain.move(comment, false)
                Accessible.name: placeholderText
                background: Rectangle {
                    radius: 8
                    color: AppTheme.colors.surfaceRaised
                    border.width: comment.activeFocus ? 1.5 : 1
                    border.color: comment.activeFocus ? AppTheme.colors.accent : AppTheme.colors.controlEdge
                }
            }
        }
        PrimaryButton {
            id: postButton
            objectName: "postButton"
            anchors.verticalCenter: parent.verticalCenter
            text: "Нийтлэх"
            enabled: form.canPost
            onClicked: form.post()
        }
    }

    Spinner {
        objectName: "reviewsLoading"
        visible: section.reviews.isLoading
        width: 28; height: 28
    }
    Text {
        objectName: "noReviews"
        visible: section.reviews.hasData && section.reviews.count === 0
        text: "Одоогоор сэтгэгдэл байхгүй. Та эхлэгч болоорой!"
        color: AppTheme.colors.textSecondary
        font: AppTheme.bodyMedium
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    Column {
        objectName: "reviewList"
        width: parent.width
        spacing: 10
        visible: section.reviews.hasData
        Repeater {
            model: section.reviews.hasData ? section.reviews.reviews : []
            ReviewTile {
                required property var modelData
                width: parent.width
                review: modelData
            }
        }
    }
}
