#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace dovrek {

// Whom a chat window is opened for, as it travels to the window's process:
// the arguments "--chat" and one more, the base64url form of a JSON object
// with the friend's "id" and "name" and the signed-in "user". Qt takes
// options of its own from anywhere among a program's arguments
// ("-testability", "-stylesheet=...", "-platform"; a "--" before them does
// not stop it), so a display name that travelled as it is could make the new
// process load a library, or keep its window from opening. The encoded
// form is letters, digits, '-' and '_', and never starts with '-' (a JSON
// object starts with '{', which encodes as 'e').
struct ChatWindowTarget {
    QString friendId;
    QString friendName;
    // The user the window belongs to; empty when nobody was signed in.
    QString userId;

    QStringList arguments() const;
    // The target of arguments() (program name not included); none for any
    // other command line.
    static std::optional<ChatWindowTarget> fromArguments(const QStringList &args);

    bool operator==(const ChatWindowTarget &) const = default;
};

} // namespace dovrek
