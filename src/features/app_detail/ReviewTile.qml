import QtQuick
import Dovrek.Theme
import Dovrek.Widgets

// One review: the author and the stars, then the comment when there is one.
Rectangle {
    id: tile
    property var review: ({ author: "", rating: 0, comment: "" })

    height: column.implicitHeight + 24
    radius: 10
    color: AppTheme.colors.surface
    border.width: 1
    border.color: AppTheme.colors.border
    Accessible.role: Accessible.ListItem
    Accessible.name: review.author + ", " + review.rating + " / 5"
    Accessible.description: review.comment

    Column {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 12
        spacing: 6
        Item {
            width: parent.width
            height: Math.max(author.implicitHeight, stars.implicitHeight)
            Text {
                id: author
                objectName: "reviewAuthor"
                anchors.left: parent.left
                anchors.right: stars.left
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                text: tile.review.author
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: AppTheme.colors.textPrimary
                font.family: AppTheme.fontFamily
                font.pixelSize: 13
                font.weight: Font.DemiBold
            }
            Stars {
                id: stars
                objectName: "reviewStars"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                rating: tile.review.rating
                size: 14
            }
        }
        Text {
            objectName: "reviewComment"
            width: parent.width
            visible: tile.review.comment !== ""
            text: tile.review.comment
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: AppTheme.colors.textSecondary
            font: AppTheme.bodyMedium
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
}
