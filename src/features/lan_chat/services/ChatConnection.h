#pragma once

#include "features/lan_chat/models/ChatMessage.h"
#include "features/lan_chat/services/ChatReceiver.h"

#include "core/config/Config.h"

#include <QObject>
#include <QTimer>

class QTcpSocket;

namespace dovrek {

// One accepted LAN chat connection on the server: reads what the peer sends
// into a ChatReceiver until the peer closes, and drops the connection when it
// breaks the rules, sends no complete header in time, or stalls in the middle
// of a file (whose partial copy is then deleted).
class ChatConnection : public QObject {
    Q_OBJECT
public:
    // Takes ownership of `socket`. `scratch` is where arriving bytes are read
    // to; connections on one thread can share it, as each read is handled in
    // full before the next.
    ChatConnection(QTcpSocket *socket, ChatReceiver::Limits limits, Millis headerDeadline,
                   Millis fileStall, QByteArray *scratch, QObject *parent = nullptr);
    ~ChatConnection() override;

    // The peer's address in its textual form; IPv4 in dotted form.
    static QString peerAddressText(const QTcpSocket &socket);
    QString peerAddress() const { return m_peerAddress; }
    // Bytes read before any file content (see ChatReceiver::headerBytes).
    qint64 headerBytes() const { return m_receiver.headerBytes(); }

signals:
    void delivered(const dovrek::ChatMessage &message);
    // The connection is over; the object deletes itself later.
    void finished();

private:
    void readAvailable();
    void peerClosed();
    void headerDeadlinePassed();
    void fileStalled();
    void end(bool abort);

    QTcpSocket *m_socket;
    ChatReceiver m_receiver;
    QTimer m_headerDeadline;
    QTimer m_fileStall; // runs while a file arrives, restarted by every byte
    QByteArray *m_scratch;
    QString m_peerAddress;
    bool m_ended = false;
};

} // namespace dovrek
