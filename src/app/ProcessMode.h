#pragma once

#include <QString>
#include <QStringList>

namespace dovrek {

// How this process runs, decided once from the command line (program name
// not included): "--chat <friend id> <name...>" opens one conversation window,
// anything else is the main store-and-contacts window.
struct ProcessMode {
    enum class Kind { Main, ChatWindow };

    Kind kind = Kind::Main;
    QString friendId;
    QString friendName; // the name arguments joined with single blanks

    static ProcessMode fromArguments(const QStringList &args);
};

} // namespace dovrek
