#pragma once

#include "shared/records/Peer.h"

#include <QList>
#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

class QQmlEngine;
class QJSEngine;

namespace dovrek {

// The window-mode group of shared state: whether the main window is expanded,
// and the LAN state that the contact panel and the LAN chat screen share.
// One per process; QML reads it as the singleton `WindowMode`.
class WindowModeProvider : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(WindowMode)
    QML_SINGLETON
    Q_PROPERTY(bool isExpanded READ isExpanded WRITE setExpanded NOTIFY isExpandedChanged)
    Q_PROPERTY(QList<dovrek::Peer> lanPeers READ lanPeers WRITE setLanPeers NOTIFY lanPeersChanged)
    Q_PROPERTY(bool lanDiscovering READ lanDiscovering WRITE setLanDiscovering NOTIFY
                   lanDiscoveringChanged)
    Q_PROPERTY(
        int lanScanRequest READ lanScanRequest WRITE setLanScanRequest NOTIFY lanScanRequestChanged)
    // A `peer`, or undefined while none is active.
    Q_PROPERTY(QVariant activeLanPeer READ activeLanPeerValue WRITE setActiveLanPeerValue NOTIFY
                   activeLanPeerChanged)
public:
    // No default constructor: QML must take the process-wide one from create().
    explicit WindowModeProvider(QObject *parent);

    static WindowModeProvider *create(QQmlEngine *, QJSEngine *);

    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    QList<Peer> lanPeers() const { return m_lanPeers; }
    void setLanPeers(const QList<Peer> &peers);
    bool lanDiscovering() const { return m_lanDiscovering; }
    void setLanDiscovering(bool discovering);
    int lanScanRequest() const { return m_lanScanRequest; }
    void setLanScanRequest(int request);
    std::optional<Peer> activeLanPeer() const { return m_activeLanPeer; }
    void setActiveLanPeer(const std::optional<Peer> &peer);
    QVariant activeLanPeerValue() const;
    // Anything but a `peer` means none.
    void setActiveLanPeerValue(const QVariant &peer);

signals:
    void isExpandedChanged();
    void lanPeersChanged();
    void lanDiscoveringChanged();
    void lanScanRequestChanged();
    void activeLanPeerChanged();

private:
    bool m_expanded = false;
    QList<Peer> m_lanPeers;
    bool m_lanDiscovering = false;
    int m_lanScanRequest = 0;
    std::optional<Peer> m_activeLanPeer;
};

// The process-wide window-mode cells.
WindowModeProvider *windowModeProvider();

} // namespace dovrek
