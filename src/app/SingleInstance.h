#pragma once

#include <QtGlobal>
#include <chrono>

class QTcpServer;

namespace dovrek {

// The main-mode guard: the first main process keeps a listening socket on the
// loopback instance port for its whole life; a later start knocks on it (the
// first process then shows its window) and ends.
class SingleInstance {
public:
    enum class Outcome {
        Holder,   // this process now listens on the port
        Knocked,  // another process listens there and was asked to show itself
        Unguarded // the port cannot be bound and no instance listens on it
    };

    // Listens on the port, or else knocks on it (connect with the timeout,
    // close at once). Unguarded, with a warning in the log, when the system
    // refuses the port itself or the knock is refused: then no instance
    // listens there and this process starts without the guard.
    static Outcome ensure(quint16 port, std::chrono::milliseconds knockTimeout);

    // The process-wide listening socket, or null when this process holds none.
    static QTcpServer *server();
};

} // namespace dovrek
