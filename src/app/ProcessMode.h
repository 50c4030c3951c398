#pragma once

#include <QString>
#include <QStringList>

namespace dovrek {

// How this process runs, decided once from the command line (program name
// not included). A chat window opened by this program comes as "--chat" and
// the encoded target (ChatWindowTarget); "--chat <friend id> <name...>", as
// typed by hand, opens one too. Anything else is the main store-and-contacts
// window.
struct ProcessMode {
    enum class Kind { Main, ChatWindow };

    Kind kind = Kind::Main;
    QString friendId;
    QString friendName; // the name arguments joined with single blanks
    // The user the chat window belongs to; empty: whoever is signed in when
    // it opens.
    QString userId;

    static ProcessMode fromArguments(const QStringList &args);
};

} // namespace dovrek
