#pragma once

#include "features/lan_chat/services/TcpChatClient.h"

#include <QObject>
#include <QTemporaryDir>

namespace dovrek {

// The other side of the screen under test: announces itself from a loopback
// address of its choice and sends texts and files to the screen's server.
class LanTestPeer : public QObject {
    Q_OBJECT
public:
    explicit LanTestPeer(QObject *parent = nullptr);

    QString storageDir() const;
    quint16 discoveryPort() const { return m_discoveryPort; }

    Q_INVOKABLE int serverPort() const;
    // A peer as a scan finds one, for the window-mode cells.
    Q_INVOKABLE QVariant value(const QString &name, const QString &address, int port) const;
    // One announcement datagram, sent from `fromAddress` (127.x.y.z).
    Q_INVOKABLE void announce(const QString &payload, const QString &fromAddress);
    Q_INVOKABLE void sendText(const QString &text, const QString &sender);
    // A text from another loopback address (127.x.y.z), as another host.
    Q_INVOKABLE void sendTextFrom(const QString &text, const QString &sender,
                                  const QString &fromAddress);
    Q_INVOKABLE void sendFile(const QString &path, const QString &sender);
    // A file of `size` bytes in a temporary directory; returns its path.
    Q_INVOKABLE QString makeFile(const QString &name, qint64 size);
    Q_INVOKABLE int storedFileCount() const;

signals:
    void sendFailed(const QString &error);

private:
    QTemporaryDir m_dir;
    quint16 m_discoveryPort;
    TcpChatClient m_client;
};

} // namespace dovrek
