/*
 * Tracks whether the backend answers and retries in the background while it does not. Calls report
 * their outcome through reportReached() and reportUnreachable(), which feed the retry rule and
 * change the offline flag when the rule's verdict does. Going offline starts a retry() coroutine
 * that runs the probe at the rule's pace; coming back raises the generation, which makes that
 * coroutine end at its next check.
 */
#include "StoreConnection.h"

#include "core/api/HttpError.h"
#include "core/async/Detach.h"
#include "core/config/Config.h"
#include "core/config/Error.h"
#include "shared/providers/ProcessCell.h"

#include <QCoroTimer>
#include <QPointer>

namespace dovrek {

const QString StoreConnection::kNeedsConnection = QStringLiteral("Интернэт холболт шаардлагатай");

StoreConnection::StoreConnection(QObject *parent)
    : QObject(parent)
    , m_rule(RetryRule::limitsOf(Config::instance().timings)) {}

StoreConnection::~StoreConnection() = default;

StoreConnection *storeConnectionProvider() {
    return ProcessCell<StoreConnection>::read(
        [] { return new StoreConnection(QCoreApplication::instance()); });
}

StoreConnection *StoreConnection::create(QQmlEngine *, QJSEngine *) {
    return exposeToQml(storeConnectionProvider());
}

// A status of 503 or 429 counts as out of reach, while 404 is an answer, for which watch() reports
// the backend as reached.
bool StoreConnection::isUnreachable(const std::exception &error) {
    if (const auto *http = dynamic_cast<const HttpError *>(&error))
        return http->status() >= 500 || http->status() == 429;
    if (const auto *failure = dynamic_cast<const Error *>(&error))
        return failure->kind() == Error::Kind::Connection ||
               failure->kind() == Error::Kind::Timeout;
    return false;
}

std::optional<Millis> StoreConnection::retryAfterOf(const std::exception &error) {
    const auto *http = dynamic_cast<const HttpError *>(&error);
    if (!http)
        return std::nullopt;
    return RetryRule::parseRetryAfter(http->retryAfter(), QDateTime::currentDateTimeUtc());
}

QString StoreConnection::notice() const {
    return m_offline ? noticeFor(m_since, QDateTime::currentDateTime()) : QString();
}

// The date is added once the day has changed: an outage since 14:05 reads "14:05" on the same day
// and gets its date in front after midnight.
QString StoreConnection::noticeFor(const QDateTime &since, const QDateTime &now) {
    const QString format =
        since.date() == now.date() ? QStringLiteral("HH:mm") : QStringLiteral("yyyy-MM-dd HH:mm");
    return QStringLiteral("Дэлгүүр офлайн байна (%1 цагаас хойш). Хадгалсан мэдээллийг "
                          "харуулж байна.")
        .arg(since.toString(format));
}

// An answer to a request sent before the failure was known leaves the store
// offline: one path may answer while another fails (RetryRule).
void StoreConnection::reportReached(quint64 ticket) {
    m_rule.succeeded(ticket);
    if (!m_offline || m_rule.failing())
        return;
    m_offline = false;
    ++m_generation; // ends the retry loop
    emit changed();
    emit backOnline();
}

void StoreConnection::reportUnreachable(quint64 ticket, std::optional<Millis> retryAfter) {
    m_rule.failed(ticket, retryAfter);
    // A further failure while offline stops here, so the start time is kept and no second retry
    // loop begins.
    if (m_offline || !m_rule.failing())
        return;
    m_offline = true;
    m_since = QDateTime::currentDateTime();
    emit changed();
    detach(retry(++m_generation), "store reconnect");
}

// The object can be destroyed while this coroutine is suspended, so self and the generation are
// checked after each wait before a member is touched.
QCoro::Task<> StoreConnection::retry(quint64 generation) {
    QPointer<StoreConnection> self(this);
    const Millis first = Config::instance().timings.offlineRetryFirst;
    for (;;) {
        // Until the rule lets a probe go; when another request is probing,
        // until it may have an answer.
        const Millis wait = m_rule.wait();
        // With nothing to wait for, the first retry interval is used, so that the loop does not
        // spin.
        co_await QCoro::sleepFor(wait > Millis(0) ? wait : first);
        if (!self || self->m_generation != generation)
            co_return;
        if (!self->m_probe || !self->m_rule.admit())
            continue;
        // The copy keeps the callable alive while its task runs, even if setProbe() replaces the
        // member.
        const Probe probe = self->m_probe;
        try {
            co_await probe();
        } catch (const std::exception &) {
            // Still out of reach: the rule says when to try again.
        }
        if (!self || self->m_generation != generation)
            co_return;
    }
}

} // namespace dovrek
