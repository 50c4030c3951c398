import QtQuick

// Notes the first frame that shows its parent screen in the "dovrek.startup"
// log (off unless enabled, e.g. QT_LOGGING_RULES="dovrek.startup.info=true");
// the start-up benchmark reads it.
Item {
    property string screen: ""

    LoggingCategory {
        id: startup
        name: "dovrek.startup"
        defaultLogLevel: LoggingCategory.Warning
    }
    Connections {
        id: frames
        target: parent ? parent.Window.window : null
        function onFrameSwapped() {
            frames.enabled = false
            console.info(startup, "first frame: " + screen)
        }
    }
}
