/*
 * Derives speed and remaining time from a short queue of timed running totals. Each sample drops
 * entries the window no longer needs, and both results are computed from what is left.
 */
#include "TransferRate.h"

#include <QElapsedTimer>

#include <memory>

namespace dovrek {

TransferRate::TransferRate(Clock clock, qint64 windowMs)
    : m_clock(std::move(clock))
    , m_windowMs(windowMs) {
    if (!m_clock) {
        // The lambda shares ownership of the timer, because std::function needs a callable that
        // can be copied.
        auto timer = std::make_shared<QElapsedTimer>();
        timer->start();
        m_clock = [timer] {
            return timer->elapsed();
        };
    }
}

// Two totals in the same millisecond keep the later one. With a 3000 ms window and samples at 0,
// 1000, 3500 and 4000, the one at 0 goes and 1000 stays, so the span is the full 3000.
void TransferRate::sample(qint64 received) {
    const qint64 now = m_clock();
    if (!m_samples.empty() && m_samples.back().atMs == now)
        m_samples.back().bytes = received;
    else
        m_samples.push_back({now, received});
    // Keep one sample at or before the window's start so the span covers it.
    while (m_samples.size() > 2 && now - m_samples[1].atMs >= m_windowMs)
        m_samples.pop_front();
}

double TransferRate::bytesPerSecond() const {
    if (m_samples.size() < 2)
        return 0.0;
    const Sample &first = m_samples.front();
    const Sample &last = m_samples.back();
    const qint64 spanMs = last.atMs - first.atMs;
    if (spanMs <= 0)
        return 0.0;
    return double(last.bytes - first.bytes) * 1000.0 / double(spanMs);
}

double TransferRate::secondsLeft(qint64 total) const {
    const double rate = bytesPerSecond();
    if (total <= 0 || rate <= 0.0 || m_samples.empty())
        return -1.0;
    // A total already passed gives 0 seconds, not a negative time.
    const qint64 left = std::max<qint64>(0, total - m_samples.back().bytes);
    return double(left) / rate;
}

} // namespace dovrek
