import QtQuick

// Notes the first frame that shows its parent screen in the "dovrek.startup"
// log (off unless enabled, e.g. QT_LOGGING_RULES="dovrek.startup.info=true");
// the start-up benchmark reads it. A frame that was under way when the screen
// was made still shows the screen before it: the frame counted is the first
// one swapped after a scene sync that took the screen in.
Item {
    property string screen: ""
    property bool synced: false

    LoggingCategory {
        id: startup
        name: "dovrek.startup"
        defaultLogLevel: LoggingCategory.Warning
    }
    Connections {
        id: frames
        target: parent ? parent.Window.window : null
        function onAfterSynchronizing() {
            synced = true
        }
        function onFrameSwapped() {
            if (!synced)
                return
            frames.enabled = false
            console.info(startup, "first frame: " + screen)
        }
    }
}
