#pragma once

namespace dovrek {

class TcpChatServer;
class UdpDiscovery;

// The process-wide LAN chat services, each made on its first read (see
// ProcessCell) with the configuration's settings. The LAN chat screen starts
// and stops them; tests install their own before the first read.
UdpDiscovery *lanDiscoveryProvider();
TcpChatServer *lanChatServerProvider();

} // namespace dovrek
