import QtQuick
import Dovrek.Theme
import Dovrek.Library

// The user's say over one offered update: skip this version, or pause the
// application's updates for 1, 7 or 30 days (the choice opens in place).
Row {
    id: holdActions
    property string appId: ""
    property string version: ""
    property bool choosing: false

    spacing: 6

    ActionBtn {
        objectName: "skipVersion"
        text: "Энэ хувилбарыг алгасах"
        fill: AppTheme.colors.surfaceRaised
        textColor: AppTheme.colors.textPrimary
        onClicked: Installs.skipVersion(holdActions.appId, holdActions.version)
    }
    ActionBtn {
        objectName: "pauseUpdates"
        visible: !holdActions.choosing
        text: "Шинэчлэлт хүлээлгэх"
        fill: AppTheme.colors.surfaceRaised
        textColor: AppTheme.colors.textPrimary
        onClicked: {
            holdActions.choosing = true
            days.itemAt(0).forceActiveFocus()
        }
    }
    Repeater {
        id: days
        model: [1, 7, 30]
        ActionBtn {
            required property int modelData
            objectName: "pauseDays" + modelData
            visible: holdActions.choosing
            text: modelData + " өдөр"
            fill: AppTheme.colors.surfaceRaised
            textColor: AppTheme.colors.textPrimary
            onClicked: {
                holdActions.choosing = false
                Installs.pauseUpdates(holdActions.appId, modelData)
            }
        }
    }
}
