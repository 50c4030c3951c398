#pragma once

#include <QString>

namespace dovrek {

// What "Нээх" does with a received file. Any host on the network can send
// one, and a click should never run a program: a file whose type can run
// code is shown in the file manager instead, where the system's own warnings
// apply; anything else opens with its usual application.
class ReceivedFiles {
public:
    enum class Action { Open, Reveal, Refuse };

    // True for types that run code when opened (programs, installers,
    // scripts, shortcuts, disk images that mount without the "from another
    // computer" mark, ...), by the extension, ignoring letter case.
    static bool canRunCode(const QString &fileName);

    // Refuse for a path that is not a file directly inside `storageDir` (only
    // files the server stored are opened), else Reveal or Open.
    static Action actionFor(const QString &storageDir, const QString &path);

    // Shows the file in the file manager, or opens it; false when that failed.
    static bool reveal(const QString &path);
    static bool open(const QString &path);
};

} // namespace dovrek
