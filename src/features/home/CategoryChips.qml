import QtQuick
import Dovrek.Theme
import Dovrek.Home

// The row of category pills; a tap chooses the category of the full list.
ListView {
    id: chips
    readonly property var selected: Catalog.selectedCategory

    height: 44
    orientation: ListView.Horizontal
    spacing: 8
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    model: HomeText.categories
    delegate: CategoryPill {
        required property var modelData
        anchors.verticalCenter: parent ? parent.verticalCenter : undefined
        icon: modelData.icon
        label: modelData.label
        tint: modelData.color !== null && modelData.color !== undefined ? modelData.color
                                                                          : AppTheme.colors.accent
        selected: modelData.key === null ? (chips.selected === null || chips.selected === undefined)
                                         : chips.selected === modelData.key
        onTapped: Catalog.selectedCategory = modelData.key
    }
}
