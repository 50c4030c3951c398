#pragma once

#include "core/config/Config.h"

#include <QByteArrayView>
#include <QDateTime>

#include <chrono>
#include <functional>
#include <optional>

namespace dovrek {

// The one rule for background requests (polls, refreshes, the offline probe)
// to a backend that fails. After a failure (no answer, a timeout, a 5xx or
// 429) no background request goes before the longer of the answer's
// Retry-After (capped) and an exponential back-off with full jitter, from
// `first` up to `maxBackoff`; then one request at a time probes (a circuit
// breaker), and the others wait for its success. The first success resets
// the back-off; a Retry-After holds until it has passed, whatever answers
// meanwhile. Requests the user asked for never wait for it.
//
// A success counts only when its request started after the last failure was
// known: an answer to a request sent before says nothing about the backend
// since then (one path may answer while another fails). Every failure counts;
// those of requests sent before the last failure was known belong to the same
// outage and do not lengthen the pause.
class RetryRule {
public:
    using Clock = std::chrono::steady_clock;
    // Uniform in [0, 1].
    using Random = std::function<double()>;
    using Now = std::function<Clock::time_point()>;

    struct Limits {
        Millis first{5'000};
        Millis maxBackoff{300'000};
        Millis maxRetryAfter{3'600'000};
        // A probe whose outcome nobody reports frees the way after this long
        // (a request's deadlines).
        Millis probeDeadline{45'000};
    };
    // The rule's limits as the timings give them.
    static Limits limitsOf(const Timings &timings);

    explicit RetryRule(Limits limits, Random random = {}, Now now = {});

    // A request starts: its ticket, to hand back with its outcome.
    quint64 started() { return ++m_tickets; }
    // Whether a background request may start now. While the backend fails,
    // the one admitted is the probe until an outcome comes in.
    bool admit();
    void succeeded(quint64 ticket);
    void failed(quint64 ticket, std::optional<Millis> retryAfter = std::nullopt);

    bool failing() const { return m_failures > 0; }
    int failures() const { return m_failures; }
    // How long until a background request may go (zero when it may now).
    Millis wait() const;

    // A Retry-After value, delta-seconds or an HTTP date, as a wait from
    // `now`; none when it is neither. Not capped here.
    static std::optional<Millis> parseRetryAfter(QByteArrayView value, const QDateTime &now);

private:
    Clock::time_point now() const { return m_now ? m_now() : Clock::now(); }

    Limits m_limits;
    Random m_random;
    Now m_now;
    quint64 m_tickets = 0;
    // The last ticket given when the last failure that counted came in.
    quint64 m_failureKnownAt = 0;
    int m_failures = 0;
    bool m_probeOut = false;
    Clock::time_point m_probeUntil;
    Clock::time_point m_nextTry;
    Clock::time_point m_retryAfterUntil;
};

} // namespace dovrek
