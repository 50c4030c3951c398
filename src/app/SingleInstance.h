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
    // True when this process now holds the port. Otherwise knocks (connect with
    // the timeout, close at once, outcome ignored) and returns false.
    static bool ensure(quint16 port, std::chrono::milliseconds knockTimeout);

    // The process-wide listening socket, or null when this process holds none.
    static QTcpServer *server();
};

} // namespace dovrek
