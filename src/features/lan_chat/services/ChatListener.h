#pragma once

#include <QTcpServer>

namespace dovrek {

// The chat port's listening socket. Accepted connections are unbuffered, so
// a file's bytes go from the kernel straight into the server's read buffer
// instead of through Qt's socket buffer first.
class ChatListener : public QTcpServer {
    Q_OBJECT
public:
    using QTcpServer::QTcpServer;

protected:
    void incomingConnection(qintptr descriptor) override;
};

} // namespace dovrek
