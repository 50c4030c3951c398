/*
 * Decides when background requests may go to a failing backend. A caller asks admit(), takes a
 * ticket from started() and hands it back to succeeded() or failed(). Those two move the shared
 * state, the failure count and the times m_nextTry and m_retryAfterUntil, which admit() and wait()
 * compare with the clock.
 */
#include "RetryRule.h"

#include <QLocale>
#include <QRandomGenerator>

#include <algorithm>

namespace dovrek {

RetryRule::Limits RetryRule::limitsOf(const Timings &timings) {
    return {timings.offlineRetryFirst, timings.offlineRetryMax, timings.retryAfterMax,
            timings.httpConnectTimeout + timings.httpReceiveTimeout};
}

RetryRule::RetryRule(Limits limits, Random random, Now now)
    : m_limits(limits)
    , m_random(random ? std::move(random)
                      : Random([] { return QRandomGenerator::global()->generateDouble(); }))
    , m_now(std::move(now)) {}

bool RetryRule::admit() {
    const Clock::time_point at = now();
    if (at < m_retryAfterUntil)
        return false;
    if (!failing())
        return true;
    if ((m_probeOut && at < m_probeUntil) || at < m_nextTry)
        return false;
    m_probeOut = true;
    m_probeUntil = at + m_limits.probeDeadline;
    return true;
}

// Clearing the count is enough to end the back-off, since m_nextTry is read only while failing.
// m_retryAfterUntil is left alone.
void RetryRule::succeeded(quint64 ticket) {
    m_probeOut = false;
    if (failing() && ticket <= m_failureKnownAt)
        return;
    m_failures = 0;
}

void RetryRule::failed(quint64 ticket, std::optional<Millis> retryAfter) {
    m_probeOut = false;
    const Clock::time_point at = now();
    // Done before the ticket check, so a late failure of the same outage can still extend this
    // wait; std::max keeps it from being shortened.
    if (retryAfter)
        m_retryAfterUntil =
            std::max(m_retryAfterUntil, at + std::min(*retryAfter, m_limits.maxRetryAfter));
    if (failing() && ticket <= m_failureKnownAt)
        return;
    // With tickets 1 to 3 out, the failure of 1 stores 3 here: failures of 2 and 3 no longer
    // count, that of 4 does.
    m_failureKnownAt = m_tickets;
    ++m_failures;
    // Full jitter above the product's interval: anywhere from `first` to the
    // doubled ceiling, so that clients failed together do not return together.
    const Millis first = m_limits.first;
    // With the default Limits the ceiling runs 5 s, 10 s, 20 s and so on; the seventh failure's
    // 320 s is cut to 300 s. The first wait is exactly 5 s, as ceiling and first are then equal.
    // The bound on m_failures keeps the shift from overflowing.
    Millis ceiling = m_limits.maxBackoff;
    if (m_failures < 31)
        ceiling = std::min(ceiling, Millis(first.count() << (m_failures - 1)));
    ceiling = std::max(ceiling, first);
    const double r = std::clamp(m_random(), 0.0, 1.0);
    m_nextTry = at + first + Millis(qint64(double((ceiling - first).count()) * r));
}

Millis RetryRule::wait() const {
    const Clock::time_point at = now();
    Clock::time_point until = m_retryAfterUntil;
    if (failing())
        until = std::max(until, m_nextTry);
    // Rounded up, so that a caller who waits this long does not come back a fraction of a
    // millisecond early.
    return until > at ? std::chrono::ceil<Millis>(until - at) : Millis(0);
}

std::optional<Millis> RetryRule::parseRetryAfter(QByteArrayView value, const QDateTime &now) {
    const QByteArray text = value.trimmed().toByteArray();
    if (text.isEmpty())
        return std::nullopt;
    if (std::all_of(text.cbegin(), text.cend(), [](char c) { return c >= '0' && c <= '9'; })) {
        // A huge number is as good as the cap: read at most ten digits.
        bool ok = false;
        const qint64 seconds = text.left(10).toLongLong(&ok);
        return ok ? std::optional<Millis>(Millis(seconds * 1000)) : std::nullopt;
    }
    // IMF-fixdate, e.g. "Wed, 21 Oct 2015 07:28:00 GMT".
    QDateTime date = QLocale::c().toDateTime(QString::fromLatin1(text).chopped(4).trimmed(),
                                             QStringLiteral("ddd, dd MMM yyyy HH:mm:ss"));
    if (!text.endsWith(" GMT") || !date.isValid())
        return std::nullopt;
    // Relabels the parsed clock time as UTC without shifting it.
    date.setTimeSpec(Qt::UTC);
    return Millis(std::max<qint64>(0, now.msecsTo(date)));
}

} // namespace dovrek
