pragma Singleton
import QtQuick

// Floating messages of the main window: screens call show(); the message bar
// at the application root displays them, so a message outlives the screen
// that raised it.
QtObject {
    signal message(string text)
    function show(text) { message(text) }
}
