/*
 * Holds window and LAN values that several screens share through one process-wide object. Each
 * setter compares, stores and then emits, so listeners read the new value and an equal one
 * notifies nobody, which also stops two-way bindings from looping.
 */
#include "WindowModeProvider.h"

#include "ProcessCell.h"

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

void WindowModeProvider::setLanPeers(const QVariantList &peers) {
    // Lists compare element by element in order, so the same peers in another order count as a
    // change.
    if (m_lanPeers == peers)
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

void WindowModeProvider::setLanScanRequest(int request) {
    // Repeating the number held is silent; a new request needs a different number.
    if (m_lanScanRequest == request)
        return;
    m_lanScanRequest = request;
    emit lanScanRequestChanged();
}

void WindowModeProvider::setActiveLanPeer(const QVariant &peer) {
    if (m_activeLanPeer == peer)
        return;
    m_activeLanPeer = peer;
    emit activeLanPeerChanged();
}

} // namespace dovrek
