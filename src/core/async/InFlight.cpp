/*
 * Counts live Turns through a shared counter, up at construction, down at destruction.
 */
#include "InFlight.h"

#include <utility>

namespace dovrek {

InFlight::Turn::Turn(std::shared_ptr<int> count)
    : m_count(std::move(count)) {
    ++*m_count;
}

InFlight::Turn::~Turn() {
    // Null after a move, so a run is counted down once.
    if (m_count)
        --*m_count;
}

} // namespace dovrek
