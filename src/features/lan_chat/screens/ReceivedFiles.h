#pragma once

#include <QString>

namespace dovrek {

// What "Нээх" does with a received file. Any host on the network can send
// one, and a click should never run anything: only types known to be inert
// documents and media open with their usual application; everything else
// (programs, scripts, shortcuts, installers, themes, remote-desktop files,
// certificates, databases, web archives, and any type not known here) is
// shown in the file manager instead, where the system's own warnings apply.
class ReceivedFiles {
public:
    enum class Action { Open, Reveal, Refuse };

    // True for the inert document and media types, by the extension,
    // ignoring letter case.
    static bool opensDirectly(const QString &fileName);

    // Refuse for a path that is not a file directly inside `storageDir` (only
    // files the server stored are opened), else Reveal or Open.
    static Action actionFor(const QString &storageDir, const QString &path);

    // Shows the file in the file manager, or opens it; false when that failed.
    static bool reveal(const QString &path);
    static bool open(const QString &path);
};

} // namespace dovrek
