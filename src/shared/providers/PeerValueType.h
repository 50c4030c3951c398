#pragma once

#include "shared/records/Peer.h"

#include <QtQml/qqml.h>

namespace dovrek {

// Peers reach QML as values (`peer`) with name, address and port, through
// the window-mode cells.
struct PeerValueType {
    Q_GADGET
    QML_FOREIGN(dovrek::Peer)
    QML_VALUE_TYPE(peer)
};

} // namespace dovrek
