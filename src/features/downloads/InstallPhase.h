#pragma once

#include <QObject>

namespace dovrek {

// The step an install is at, as DownloadJob and InstallListener give it;
// views choose the words they show from it (InstallText).
class InstallPhase : public QObject {
    Q_OBJECT
public:
    enum Phase {
        Idle,           // no install of the application
        Queued,         // waiting for one of the downloads running at once
        Fetching,       // asking the store for the installer's address
        Downloading,    // transferring the installer
        Verifying,      // comparing the installer's digest
        WaitingForTurn, // another installer of this client runs
        Installing,     // the installer runs
        Registering,    // writing the application's row
        Done,
        Failed,
    };
    Q_ENUM(Phase)
};

} // namespace dovrek
