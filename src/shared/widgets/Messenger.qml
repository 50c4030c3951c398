pragma Singleton
import QtQuick

// Floating messages of the main window: screens call show(); the message bar
// at the application root displays them, so a message outlives the screen
// that raised it.
QtObject {
    signal message(string text, int millis)
    // `millis`: how long the message stays; the bar's default when left out.
    function show(text, millis) { message(text, millis === undefined ? 0 : millis) }
}
