import QtQuick
import QtTest
import Dovrek.Shell

// The title bar's close button with no system tray to come back from.
Item {
    id: root

    Component {
        id: windowComponent
        Window {
            width: 400
            height: 80
            visible: true
            property alias bar: titleBar
            TitleBar {
                id: titleBar
                width: parent.width
            }
        }
    }

    TestCase {
        name: "TitleBar"
        when: windowShown

        function test_closeMinimisesWithoutTray() {
            const win = createTemporaryObject(windowComponent, root)
            verify(win !== null)
            tryCompare(win, "visibility", Window.Windowed)
            const close = findChild(win.bar, "closeButton")
            verify(close !== null)
            close.activated()
            // Minimised, still there to come back to; never hidden.
            tryCompare(win, "visibility", Window.Minimized)
            verify(win.visible)
        }
    }
}
