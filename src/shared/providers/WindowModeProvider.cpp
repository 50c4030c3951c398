/*
 * Holds window and LAN state in plain members that C++ and QML share through one object per
 * process. Each setter compares first, stores next and signals last, so a handler reads the new
 * value, and writing the same value back ends there instead of looping. The active peer is an
 * optional in C++ and a QVariant in QML, and both ways in end at the same setter.
 */
#include "WindowModeProvider.h"

#include "ProcessCell.h"

#include <algorithm>

namespace dovrek {

WindowModeProvider::WindowModeProvider(QObject *parent)
    : QObject(parent) {}

WindowModeProvider *windowModeProvider() {
    return ProcessCell<WindowModeProvider>::read(
        [] { return new WindowModeProvider(QCoreApplication::instance()); });
}

WindowModeProvider *WindowModeProvider::create(QQmlEngine *, QJSEngine *) {
    return exposeToQml(windowModeProvider());
}

void WindowModeProvider::setExpanded(bool expanded) {
    if (m_expanded == expanded)
        return;
    m_expanded = expanded;
    emit isExpandedChanged();
}

// Order counts: the same peers in another sequence are stored and signalled.
void WindowModeProvider::setLanPeers(const QList<Peer> &peers) {
    // Peers compare by address and port; a new name at the same place is a
    // change on screen all the same.
    if (std::equal(m_lanPeers.begin(), m_lanPeers.end(), peers.begin(), peers.end(),
                   [](const Peer &a, const Peer &b) { return a.sameAs(b); }))
        return;
    m_lanPeers = peers;
    emit lanPeersChanged();
}

void WindowModeProvider::setLanDiscovering(bool discovering) {
    if (m_lanDiscovering == discovering)
        return;
    m_lanDiscovering = discovering;
    emit lanDiscoveringChanged();
}

// Only a different number signals: 3 after 3 is silent, 4 after 3 is not.
void WindowModeProvider::setLanScanRequest(int request) {
    if (m_lanScanRequest == request)
        return;
    m_lanScanRequest = request;
    emit lanScanRequestChanged();
}

void WindowModeProvider::setActiveLanPeer(const std::optional<Peer> &peer) {
    if (sameAs(m_activeLanPeer, peer))
        return;
    m_activeLanPeer = peer;
    emit activeLanPeerChanged();
}

QVariant WindowModeProvider::activeLanPeerValue() const {
    return m_activeLanPeer ? QVariant::fromValue(*m_activeLanPeer) : QVariant();
}

void WindowModeProvider::setActiveLanPeerValue(const QVariant &peer) {
    // The type must match exactly; an invalid QVariant, QML's undefined, clears the active peer.
    setActiveLanPeer(peer.metaType() == QMetaType::fromType<Peer>()
                         ? std::optional<Peer>(peer.value<Peer>())
                         : std::nullopt);
}

} // namespace dovrek
