#include "BandwidthLimit.h"

#include <algorithm>

namespace dovrek {

BandwidthLimit::BandwidthLimit(qint64 bytesPerSecond)
    : m_rate(bytesPerSecond) {}

void BandwidthLimit::setRate(qint64 bytesPerSecond) {
    const std::lock_guard lock(m_mutex);
    m_rate = bytesPerSecond;
}

qint64 BandwidthLimit::rate() const {
    const std::lock_guard lock(m_mutex);
    return m_rate;
}

BandwidthLimit::Clock::time_point BandwidthLimit::book(qint64 bytes) {
    const std::lock_guard lock(m_mutex);
    const Clock::time_point now = Clock::now();
    if (m_rate <= 0)
        return now;
    const auto cost = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(double(bytes) / double(m_rate)));
    m_next = std::max(m_next, now) + cost;
    return m_next;
}

} // namespace dovrek
