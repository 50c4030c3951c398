#include "SingleInstance.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

namespace dovrek {

namespace {
QTcpServer *g_server = nullptr;
}

bool SingleInstance::ensure(quint16 port, std::chrono::milliseconds knockTimeout) {
    // Lives until the process ends; the operating system closes it then.
    auto *server = new QTcpServer;
    if (server->listen(QHostAddress(QHostAddress::LocalHost), port)) {
        g_server = server;
        return true;
    }
    delete server;

    QTcpSocket knock;
    knock.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
    if (knock.waitForConnected(int(knockTimeout.count())))
        knock.abort();
    return false;
}

QTcpServer *SingleInstance::server() {
    return g_server;
}

} // namespace dovrek
