#pragma once

#include "core/config/Config.h"

#include <QCoroTask>
#include <QLockFile>
#include <QString>
#include <QTimer>

#include <memory>

namespace dovrek {

// Keeps the changes of the signed-in session apart across the processes of
// one user (the main window and its chat windows share the secure store):
// sign-in, sign-out and the renewal of the tokens each hold it while they
// read and write the tokens. It is a lock file beside the user's data.
//
// A holder touches the file while it holds it, so a live holder is never
// taken for a dead one however long it holds; the lock of a process that has
// ended is taken over at once, and one that stopped touching its file for
// `staleAfter` (a hung process) after that long.
class SessionLock {
public:
    ~SessionLock();
    SessionLock(const SessionLock &) = delete;
    SessionLock &operator=(const SessionLock &) = delete;

    // Waits up to `wait` for the lock, the event loop running meanwhile;
    // empty when another holder kept it all that time.
    static QCoro::Task<std::unique_ptr<SessionLock>> take(Millis wait, Millis staleAfter);
    // The same, with the waits of the process's configuration
    // (Timings::sessionLockWait, Timings::sessionLockStale).
    static QCoro::Task<std::unique_ptr<SessionLock>> take(Timings timings);

    static QString path();

private:
    explicit SessionLock(Millis staleAfter);
    void touch();

    QLockFile m_file;
    QTimer m_keepFresh;
};

} // namespace dovrek
