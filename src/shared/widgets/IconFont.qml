pragma Singleton
import QtQuick

// The icon font, loaded once for every Icon.
QtObject {
    readonly property string family: loader.name
    readonly property FontLoader loader: FontLoader {
        source: "qrc:/Dovrek/Widgets/MaterialIcons-Regular.ttf"
    }
}
