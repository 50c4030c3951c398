import QtQuick
import Dovrek.Theme
import Dovrek.Widgets
import Dovrek.Providers
import Dovrek.Library
import Dovrek.Shell

// The store's navigation column: sections in three groups, the one matching
// the location marked, the number of updates, the theme switch and the way
// back to the contacts-only window.
Rectangle {
    id: sidebar
    property string location: ""
    signal collapse()

    function isActive(route) { return location === route || location.startsWith(route + "/") }

    width: 200
    color: AppTheme.colors.background

    Column {
        anchors.top: parent.top
        anchors.topMargin: 8
        x: 8
        width: parent.width - 17
        spacing: 2
        SectionLabel { text: "DISCOVER" }
        NavItem {
            objectName: "navBrowse"
            label: "Browse"; iconName: "storefront"; tint: AppTheme.colors.accent
            active: sidebar.isActive("/store")
            onActivated: Navigation.go("/store")
        }
        SectionLabel { text: "LIBRARY" }
        NavItem {
            objectName: "navLibrary"
            label: "My Apps"; iconName: "inventory_2"; tint: "#22D3EE"
            active: sidebar.isActive("/library")
            onActivated: Navigation.go("/library")
        }
        NavItem {
            objectName: "navUpdates"
            label: "Updates"; iconName: "system_update"; tint: "#4ADE80"
            active: sidebar.isActive("/updates")
            badge: Installs.updateCount
            onActivated: Navigation.go("/updates")
        }
        NavItem {
            objectName: "navDownloads"
            label: "Таталтууд"; iconName: "download"; tint: "#A78BFA"
            active: sidebar.isActive("/downloads")
            onActivated: Navigation.go("/downloads")
        }
        SectionLabel { text: "ACCOUNT" }
        NavItem {
            objectName: "navProfile"
            label: "Profile"; iconName: "person"; tint: "#FB923C"
            active: sidebar.isActive("/profile")
            onActivated: Navigation.go("/profile")
        }
    }

    Column {
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 10
        x: 8
        width: parent.width - 17
        spacing: 4
        Divider { width: parent.width }
        SidebarButton {
            objectName: "sidebarTheme"
            label: ThemeMode.isDark ? "Light Mode" : "Dark Mode"
            iconName: ThemeMode.isDark ? "light_mode" : "dark_mode"
            onActivated: ThemeMode.toggle()
        }
        SidebarButton {
            objectName: "sidebarCollapse"
            label: "Chat Only"
            iconName: "keyboard_double_arrow_right"
            onActivated: {
                sidebar.collapse()
                Navigation.go("/chat")
            }
        }
    }

    Rectangle {
        anchors.right: parent.right
        width: 1
        height: parent.height
        color: AppTheme.colors.border
    }
}
