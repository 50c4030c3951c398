/*
 * Counts messages and bytes per address in fixed windows held in one hash. Both admits and charge
 * go through current, which finds, renews or creates the address's entry, so a mere query can also
 * start a window.
 */
#include "SourceBudget.h"

#include <chrono>

namespace dovrek {

SourceBudget::SourceBudget(Limits limits, Clock clock)
    : m_limits(limits)
    , m_clock(std::move(clock)) {
    if (!m_clock) {
        m_clock = [] {
            return qint64(std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::steady_clock::now().time_since_epoch())
                              .count());
        };
    }
}

SourceBudget::Use *SourceBudget::current(const QString &address, qint64 now) {
    const qint64 window = m_limits.window.count();
    auto it = m_sources.find(address);
    if (it != m_sources.end()) {
        // With a 60000 ms window started at 1000, a call at 60999 still counts in it and one at
        // 61000 starts afresh.
        if (now - it->start >= window)
            *it = Use{now, 0, 0};
        return &*it;
    }
    if (m_sources.size() >= m_limits.sources) {
        // Expired entries are swept only when a new address finds the table full, so known
        // addresses never pay for the scan.
        for (auto old = m_sources.begin(); old != m_sources.end();)
            old = now - old->start >= window ? m_sources.erase(old) : std::next(old);
        if (m_sources.size() >= m_limits.sources)
            return nullptr;
    }
    return &*m_sources.insert(address, Use{now, 0, 0});
}

bool SourceBudget::admits(const QString &address) {
    const Use *use = current(address, m_clock());
    return use && use->messages < m_limits.messages && use->bytes < m_limits.bytes;
}

bool SourceBudget::charge(const QString &address, int messages, qint64 bytes) {
    Use *use = current(address, m_clock());
    if (!use)
        return false;
    use->messages += messages;
    use->bytes += bytes;
    // Reaching a limit exactly still passes: with 120 messages allowed, the 120th charge returns
    // true, after which admits returns false.
    return use->messages <= m_limits.messages && use->bytes <= m_limits.bytes;
}

} // namespace dovrek
