/*
 * Keeps the client secrets of unfinished card payments and follows them in the background, both in
 * maps keyed by user and app. A secret must be remembered before watch() can start a run; the run
 * asks the card service for the outcome, then clears its own entries and emits `settled`.
 * Cancelling a run's token makes it end silently, and whoever cancels has already dropped its map
 * entry or is destroying the object.
 */
#include "PendingCardPayments.h"

#include "CardService.h"
#include "UserLicensesProvider.h"
#include "core/api/CancelToken.h"
#include "core/async/Detach.h"
#include "features/auth/AuthNotifier.h"
#include "shared/providers/ProcessCell.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QPointer>

namespace dovrek {

PendingCardPayments::PendingCardPayments(CardService *cards, UserSource user,
                                         std::function<void()> onPaid, QObject *parent)
    : QObject(parent)
    , m_cards(cards)
    , m_user(std::move(user))
    , m_onPaid(std::move(onPaid)) {}

PendingCardPayments::~PendingCardPayments() {
    for (const auto &cancel : std::as_const(m_watches))
        cancel->cancel();
}

QString PendingCardPayments::keyOf(const QString &appId) const {
    // Another user never takes up this user's payment.
    return (m_user ? m_user() : QString()) + QLatin1Char('\n') + appId;
}

std::optional<QString> PendingCardPayments::secretFor(const QString &appId) const {
    const auto it = m_secrets.constFind(keyOf(appId));
    if (it == m_secrets.cend())
        return std::nullopt;
    return *it;
}

void PendingCardPayments::remember(const QString &appId, const QString &clientSecret) {
    m_secrets.insert(keyOf(appId), clientSecret);
}

void PendingCardPayments::forget(const QString &appId) {
    m_secrets.remove(keyOf(appId));
    stopWatching(appId);
}

// The entry is taken out before the token fires, so a new watch for the same app can start at
// once, even while the cancelled run is still unwinding.
void PendingCardPayments::stopWatching(const QString &appId) {
    if (const auto cancel = m_watches.take(keyOf(appId)))
        cancel->cancel();
}

bool PendingCardPayments::isWatching(const QString &appId) const {
    return m_watches.contains(keyOf(appId));
}

void PendingCardPayments::watch(const QString &appId) {
    const QString key = keyOf(appId);
    const auto secret = m_secrets.constFind(key);
    if (secret == m_secrets.cend() || m_watches.contains(key) || !m_cards)
        return;
    auto cancel = std::make_shared<CancelToken>();
    // Registered before the run starts: a QCoro task runs at once up to its first suspension, and
    // one that finished there would find no entry to remove and leave a stale one behind.
    m_watches.insert(key, cancel);
    run(key, appId, *secret, cancel);
}

// The key is handed over rather than computed again at the end, since another user may have signed
// in by then and keyOf would name the wrong entry.
void PendingCardPayments::run(QString key, QString appId, QString secret,
                              std::shared_ptr<CancelToken> cancel) {
    // The lambda captures nothing: its parameters are copied into the coroutine frame, while
    // captures would die with the temporary lambda at the first suspension.
    detach(
        [](QPointer<PendingCardPayments> self, QPointer<CardService> cards, QString key,
           QString appId, QString secret, std::shared_ptr<CancelToken> cancel) -> QCoro::Task<> {
            // Stays empty when the payment is undecided, which ends the watch without a signal.
            std::optional<bool> paid;
            try {
                co_await cards->watch(secret, cancel);
                paid = true;
            } catch (const CardError &) {
                paid = false; // refused: nothing was charged
            } catch (const Error &) {
                // Cancelled, or still undecided at the deadline: the payment
                // stays pending for the next purchase screen.
            }
            // A cancelled run must not touch m_watches, where its key may already belong to a
            // newer watch.
            if (!self || cancel->isCancelled())
                co_return;
            self->m_watches.remove(key);
            if (!paid)
                co_return;
            if (*paid) {
                // Removed before anyone is told, so a listener asking secretFor finds nothing left
                // to pay. A refused payment keeps its secret and can be tried again.
                self->m_secrets.remove(key);
                if (self->m_onPaid)
                    self->m_onPaid();
            }
            emit self->settled(appId, *paid);
        }(this, m_cards, std::move(key), std::move(appId), std::move(secret), std::move(cancel)),
        "pending card payment watch");
}

PendingCardPayments *pendingCardPaymentsProvider() {
    return ProcessCell<PendingCardPayments>::read([] {
        return new PendingCardPayments(
            cardServiceProvider(),
            [] {
                // Asked afresh on each call, so the keys follow whoever is signed in.
                const auto &user = authProvider()->state().user;
                return user ? user->id : QString();
            },
            [] { userLicensesProvider()->reload(); }, QCoreApplication::instance());
    });
}

} // namespace dovrek
