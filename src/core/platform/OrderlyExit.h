#pragma once

#include <QCoroTask>
#include <QtGlobal>

#include <chrono>

namespace dovrek::OrderlyExit {

// What the main process finishes before it ends for its self-update, whose installer replaces
// the executable that the chat windows run and waits until no process holds it.

// A chat window started by this process: asked to close before the process ends.
void addChildProcess(qint64 pid);

// Held while a write that must not be cut short (a secure-store write) is under way.
class PendingWrite {
public:
    PendingWrite();
    ~PendingWrite();
    PendingWrite(const PendingWrite &) = delete;
    PendingWrite &operator=(const PendingWrite &) = delete;
};

int pendingWrites();

// Asks every child process that still runs to close (Windows: its windows get WM_CLOSE, as if
// the user closed them; elsewhere SIGTERM), then waits until they have ended and no write is
// pending, or until the deadline has passed, whichever comes first.
QCoro::Task<> prepare(std::chrono::milliseconds deadline);

} // namespace dovrek::OrderlyExit
