#pragma once

#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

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
    Q_PROPERTY(bool isExpandedProvider READ isExpanded WRITE setExpanded NOTIFY isExpandedChanged)
    Q_PROPERTY(QVariantList lanPeersProvider READ lanPeers WRITE setLanPeers NOTIFY lanPeersChanged)
    Q_PROPERTY(bool lanDiscoveringProvider READ lanDiscovering WRITE setLanDiscovering NOTIFY
                   lanDiscoveringChanged)
    Q_PROPERTY(int lanScanRequestProvider READ lanScanRequest WRITE setLanScanRequest NOTIFY
                   lanScanRequestChanged)
    Q_PROPERTY(QVariant activeLanPeerProvider READ activeLanPeer WRITE setActiveLanPeer NOTIFY
                   activeLanPeerChanged)
public:
    // No default constructor: QML must take the process-wide one from create().
    explicit WindowModeProvider(QObject *parent);

    static WindowModeProvider *create(QQmlEngine *, QJSEngine *);

    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    QVariantList lanPeers() const { return m_lanPeers; }
    void setLanPeers(const QVariantList &peers);
    bool lanDiscovering() const { return m_lanDiscovering; }
    void setLanDiscovering(bool discovering);
    int lanScanRequest() const { return m_lanScanRequest; }
    void setLanScanRequest(int request);
    QVariant activeLanPeer() const { return m_activeLanPeer; }
    void setActiveLanPeer(const QVariant &peer);

signals:
    void isExpandedChanged();
    void lanPeersChanged();
    void lanDiscoveringChanged();
    void lanScanRequestChanged();
    void activeLanPeerChanged();

private:
    bool m_expanded = false;
    QVariantList m_lanPeers;
    bool m_lanDiscovering = false;
    int m_lanScanRequest = 0;
    QVariant m_activeLanPeer;
};

// The process-wide window-mode cells.
WindowModeProvider *windowModeProvider();

} // namespace dovrek
