#pragma once

#include <QAbstractSocket>
#include <QCoroTask>
#include <QObject>

#include <chrono>

namespace dovrek {

// Lets a coroutine wait for whatever a socket does next: bytes written, a
// change of state or an error. QCoro's own waits on a socket each watch one
// signal and sit out their whole timeout when the connection fails instead.
class SocketActivity : public QObject {
    Q_OBJECT
public:
    explicit SocketActivity(QAbstractSocket *socket);

    // True on activity, false when `timeout` passed without any. The socket
    // and this object must outlive the wait.
    QCoro::Task<bool> next(std::chrono::milliseconds timeout);

signals:
    void activity();
};

} // namespace dovrek
