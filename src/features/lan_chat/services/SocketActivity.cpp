#include "SocketActivity.h"

#include <QCoroSignal>

namespace dovrek {

SocketActivity::SocketActivity(QAbstractSocket *socket) {
    connect(socket, &QAbstractSocket::bytesWritten, this, &SocketActivity::activity);
    connect(socket, &QAbstractSocket::stateChanged, this, &SocketActivity::activity);
    connect(socket, &QAbstractSocket::errorOccurred, this, &SocketActivity::activity);
}

QCoro::Task<bool> SocketActivity::next(std::chrono::milliseconds timeout) {
    const auto fired = co_await qCoro(this, &SocketActivity::activity, timeout);
    co_return fired.has_value();
}

} // namespace dovrek
