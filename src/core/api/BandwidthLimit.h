#pragma once

#include <QtGlobal>

#include <atomic>
#include <chrono>
#include <mutex>

namespace dovrek {

// The most that several downloads may receive together, in bytes per
// second: each transfer, on its own thread, books the bytes it has just
// received and waits until the moment the shared budget allows them.
// Time left unused is not saved up, so an idle spell buys no burst later.
class BandwidthLimit {
public:
    using Clock = std::chrono::steady_clock;

    explicit BandwidthLimit(qint64 bytesPerSecond);

    // 0 or less lifts the limit.
    void setRate(qint64 bytesPerSecond);
    qint64 rate() const;
    // Books `bytes` just received; the caller waits until the moment
    // returned before it takes more. Without a limit it answers at once
    // with a moment long past, taking no lock.
    Clock::time_point book(qint64 bytes);

private:
    std::mutex m_mutex;
    std::atomic<qint64> m_rate;
    Clock::time_point m_next{};
};

} // namespace dovrek
