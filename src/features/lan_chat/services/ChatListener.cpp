/*
 * Wraps each accepted descriptor in a socket owned by the listener and queues it, so
 * nextPendingConnection() hands it out as with a plain QTcpServer.
 */
#include "ChatListener.h"

#include <QTcpSocket>

namespace dovrek {

void ChatListener::incomingConnection(qintptr descriptor) {
    auto *socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(descriptor, QAbstractSocket::ConnectedState,
                                     QIODevice::ReadWrite | QIODevice::Unbuffered)) {
        delete socket; // the descriptor is closed with it
        return;
    }
    addPendingConnection(socket);
}

} // namespace dovrek
