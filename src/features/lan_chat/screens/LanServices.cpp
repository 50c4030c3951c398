/*
 * Makes the process's discovery and chat server on demand, with the application object as parent,
 * so a QCoreApplication has to exist before the first read.
 */
#include "LanServices.h"

#include "features/lan_chat/services/TcpChatServer.h"
#include "features/lan_chat/services/UdpDiscovery.h"

#include "shared/providers/ProcessCell.h"

namespace dovrek {

UdpDiscovery *lanDiscoveryProvider() {
    return ProcessCell<UdpDiscovery>::read(
        [] { return new UdpDiscovery(QCoreApplication::instance()); });
}

TcpChatServer *lanChatServerProvider() {
    return ProcessCell<TcpChatServer>::read(
        [] { return new TcpChatServer(QCoreApplication::instance()); });
}

} // namespace dovrek
