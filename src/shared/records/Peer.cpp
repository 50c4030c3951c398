/*
 * Hashes peers by address and port alone, because equality ignores names.
 */
#include "shared/records/Peer.h"

namespace dovrek {

size_t qHash(const Peer &peer, size_t seed) noexcept {
    return qHashMulti(seed, peer.address, peer.port);
}

} // namespace dovrek
