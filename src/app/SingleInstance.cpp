#include "SingleInstance.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

namespace dovrek {

namespace {

QTcpServer *g_server = nullptr;

// Better a second instance than none: ending would leave the user with
// nothing on screen and no word why.
SingleInstance::Outcome unguarded(quint16 port) {
    qWarning("The instance port %u cannot be bound and no instance answers on it: "
             "starting without the single-instance guard",
             unsigned(port));
    return SingleInstance::Outcome::Unguarded;
}

} // namespace

SingleInstance::Outcome SingleInstance::ensure(quint16 port,
                                               std::chrono::milliseconds knockTimeout) {
    // Lives until the process ends; the operating system closes it then.
    auto *server = new QTcpServer;
    if (server->listen(QHostAddress(QHostAddress::LocalHost), port)) {
        g_server = server;
        return Outcome::Holder;
    }
    // Only a port in use can hold another instance; one the system refuses
    // (Windows reserves port ranges for its own services) cannot.
    const bool inUse = server->serverError() == QAbstractSocket::AddressInUseError;
    delete server;
    if (!inUse)
        return unguarded(port);

    QTcpSocket knock;
    knock.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
    if (knock.waitForConnected(int(knockTimeout.count()))) {
        knock.abort();
        return Outcome::Knocked;
    }
    // Nothing listens when the knock is refused: a socket holds the port
    // without listening. A knock that times out may meet an instance too
    // busy to accept, so it still counts as one.
    if (knock.error() == QAbstractSocket::ConnectionRefusedError)
        return unguarded(port);
    return Outcome::Knocked;
}

QTcpServer *SingleInstance::server() {
    return g_server;
}

} // namespace dovrek
