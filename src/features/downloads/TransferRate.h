#pragma once

#include <QtGlobal>

#include <deque>
#include <functional>

namespace dovrek {

// Transfer speed over the last few seconds and the time left at that speed.
// The clock is injectable so the arithmetic can be checked without waiting.
class TransferRate {
public:
    using Clock = std::function<qint64()>; // milliseconds, monotonic

    explicit TransferRate(Clock clock = {}, qint64 windowMs = 3000);

    // Records that `received` bytes have arrived in total so far.
    void sample(qint64 received);
    // Bytes per second over the window; 0 until two samples span some time.
    double bytesPerSecond() const;
    // Seconds until `total` bytes at the current speed; -1 when unknown.
    double secondsLeft(qint64 total) const;

private:
    struct Sample {
        qint64 atMs;
        qint64 bytes;
    };
    Clock m_clock;
    qint64 m_windowMs;
    std::deque<Sample> m_samples;
};

} // namespace dovrek
