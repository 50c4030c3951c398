/*
 * Keeps one pending entry per address and lets flush() decide what may be shown. Both post() and
 * the single-shot timer end in flush(), which shows what is due and sets the timer for the
 * earliest entry still waiting. The limits rest on two records of past notifications: the last
 * time per address and the times within the window.
 */
#include "NotificationThrottle.h"

#include <chrono>

namespace dovrek {

namespace {

QString cut(const QString &text) {
    if (text.size() <= LanLimits::kNotificationChars)
        return text;
    qsizetype n = LanLimits::kNotificationChars;
    // A cut between the halves of a surrogate pair would leave a broken character, so it moves one
    // unit back.
    if (text.at(n - 1).isHighSurrogate())
        --n;
    return text.left(n) + QChar(0x2026);
}

} // namespace

NotificationThrottle::Options NotificationThrottle::Options::fromConfig() {
    const Timings &t = Config::instance().timings;
    Options o;
    o.interval = t.lanNotifyInterval;
    o.window = t.lanRateWindow;
    return o;
}

NotificationThrottle::NotificationThrottle(Options options, Show show, QObject *parent)
    : QObject(parent)
    , m_options(options)
    , m_show(std::move(show)) {
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &NotificationThrottle::flush);
}

// The steady clock keeps waits right when the system time is changed.
qint64 NotificationThrottle::now() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void NotificationThrottle::post(const QString &address, const QString &title, const QString &body) {
    Pending &p = m_pending[address];
    p.title = cut(title);
    p.body = cut(body);
    ++p.count;
    flush();
}

void NotificationThrottle::forget(const QString &address) {
    // The last-shown time stays, so the address's next message still waits out its interval.
    m_pending.remove(address);
}

void NotificationThrottle::flush() {
    const qint64 t = now();
    const qint64 interval = m_options.interval.count();
    const qint64 window = m_options.window.count();
    while (!m_shownInWindow.isEmpty() && t - m_shownInWindow.first() >= window)
        m_shownInWindow.removeFirst();
    // Addresses shown longer ago than the interval need no record.
    for (auto it = m_lastShown.begin(); it != m_lastShown.end();)
        it = t - *it >= interval ? m_lastShown.erase(it) : std::next(it);

    qint64 next = -1;
    for (auto it = m_pending.begin(); it != m_pending.end();) {
        const auto last = m_lastShown.constFind(it.key());
        // With an interval of 10000, an address last shown at 5000 is due at 15000; at 8000 the
        // timer gets 7000 ms. A full window can push that later, until its oldest entry expires.
        qint64 due = last == m_lastShown.cend() ? t : *last + interval;
        if (m_shownInWindow.size() >= m_options.perWindow)
            due = std::max(due, m_shownInWindow.first() + window);
        if (due > t) {
            next = next < 0 ? due : std::min(next, due);
            ++it;
            continue;
        }
        const QString body =
            it->count > 1 ? QStringLiteral("%1 шинэ мессеж").arg(it->count) : it->body;
        // Runs while m_pending is being iterated, so the callback must not call post() or
        // forget().
        m_show(it.key(), it->title, body);
        m_lastShown.insert(it.key(), t);
        m_shownInWindow.append(t);
        it = m_pending.erase(it);
    }
    if (next >= 0)
        m_timer.start(std::chrono::milliseconds(std::max<qint64>(1, next - t)));
}

} // namespace dovrek
