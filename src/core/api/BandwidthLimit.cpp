/*
 * Paces callers that share one rate by booking their bytes one after another on a common timeline.
 */
#include "BandwidthLimit.h"

#include <algorithm>

namespace dovrek {

BandwidthLimit::BandwidthLimit(qint64 bytesPerSecond)
    : m_rate(bytesPerSecond) {}

void BandwidthLimit::setRate(qint64 bytesPerSecond) {
    m_rate = bytesPerSecond;
}

qint64 BandwidthLimit::rate() const {
    return m_rate;
}

BandwidthLimit::Clock::time_point BandwidthLimit::book(qint64 bytes) {
    const qint64 rate = m_rate;
    // Zero or less means no limit: the time returned is already past.
    if (rate <= 0)
        return Clock::time_point::min();
    const std::lock_guard lock(m_mutex);
    const Clock::time_point now = Clock::now();
    const auto cost = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(double(bytes) / double(rate)));
    // Idle time earns no credit: at 1000 bytes/s, two 500-byte bookings made together after a
    // pause end 0.5 s and 1 s from now.
    m_next = std::max(m_next, now) + cost;
    return m_next;
}

} // namespace dovrek
