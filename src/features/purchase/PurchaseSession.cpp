#include "PurchaseSession.h"

#include "CardService.h"
#include "PendingCardPayments.h"
#include "UserLicensesProvider.h"
#include "core/api/CancelToken.h"
#include "core/api/Https.h"
#include "core/api/RecordReader.h"
#include "core/async/Detach.h"
#include "core/config/Config.h"
#include "features/home/CatalogBackend.h"
#include "features/home/CatalogStore.h"

#include <QJsonObject>
#include <QUrlQuery>

namespace dovrek {

namespace {

// A required, non-empty text field of a backend answer.
QString requiredText(const QJsonValue &body, QStringView key, const QString &what) {
    const QString text =
        RecordReader(body.toObject(), QStringLiteral("The backend's ") + what).stringOrEmpty(key);
    if (text.isEmpty())
        throw Error(Error::Kind::Validation,
                    QStringLiteral("The backend's %1 has no \"%2\"").arg(what, key.toString()));
    return text;
}

} // namespace

PurchaseSession::PurchaseSession(QObject *parent)
    : PurchaseSession(catalogStoreProvider()->backend(), cardServiceProvider(),
                      pendingCardPaymentsProvider(), parent) {}

PurchaseSession::PurchaseSession(std::shared_ptr<CatalogBackend> backend, CardService *cards,
                                 PendingCardPayments *pending, QObject *parent)
    : QObject(parent)
    , m_backend(std::move(backend))
    , m_cards(cards)
    , m_pending(pending)
    , m_card(new CardEntry(this)) {
    connect(m_card, &CardEntry::changed, this, &PurchaseSession::changed);
    if (m_pending)
        connect(m_pending, &PendingCardPayments::settled, this,
                [this](const QString &appId, bool paid) {
                    if (paid && appId == m_appId)
                        showSuccess();
                });
}

PurchaseSession::~PurchaseSession() {
    // The screen has gone: a confirmation under way ends without reporting,
    // and a payment waiting for the bank is watched on.
    if (m_sheetStage != QLatin1String("entry"))
        leaveToWatch();
    if (m_cardCancel)
        m_cardCancel->cancel();
}

QString PurchaseSession::cardsUnavailableText() {
    return QStringLiteral("Картаар төлөх боломж одоогоор тохируулагдаагүй байна. QPay-ээр "
                          "төлнө үү.");
}

void PurchaseSession::setAppId(const QString &appId) {
    if (appId == m_appId)
        return;
    m_appId = appId;
    emit changed();
    if (!m_pending || !m_cards || m_succeeded || m_cards->unavailableReason())
        return;
    if (const auto secret = m_pending->secretFor(appId)) {
        m_cardCancel = std::make_shared<CancelToken>();
        detach(resume(*secret, m_cardCancel), "card payment resume");
    }
}

int PurchaseSession::runningChecks() const {
    return m_poll && m_poll->isActive() ? 1 : 0;
}

QString PurchaseSession::cardLabel() const {
    const QString four = m_card->lastFour().isEmpty() ? m_lastFour : m_card->lastFour();
    return four.isEmpty() ? QString() : QStringLiteral("•••• ") + four;
}

void PurchaseSession::selectCard() {
    m_method = QStringLiteral("card");
    // The invoice is forgotten; the check keeps its timer but asks nothing
    // until a new invoice exists.
    m_invoiceId.clear();
    m_qrCode.clear();
    emit changed();
}

void PurchaseSession::selectQPay() {
    m_method = QStringLiteral("qpay");
    emit changed();
}

void PurchaseSession::fail(const QString &text) {
    m_error = text;
    m_busy = false;
    emit changed();
}

void PurchaseSession::createQPayInvoice() {
    if (m_busy || m_succeeded)
        return;
    detach(createInvoice(), "QPay invoice");
}

QCoro::Task<std::optional<QJsonValue>> PurchaseSession::postForApp(QString path) {
    QPointer<PurchaseSession> self(this);
    const std::shared_ptr<CatalogBackend> backend = m_backend;
    m_busy = true;
    m_error.clear();
    emit changed();
    try {
        // Arguments are locals: g++ 12 frees temporaries of a co_await
        // expression too early.
        const QJsonValue request = QJsonObject{{QStringLiteral("appId"), m_appId}};
        QJsonValue body = co_await backend->post(path, request);
        if (self)
            co_return body;
    } catch (const Error &e) {
        if (self)
            fail(e.message());
    }
    co_return std::nullopt;
}

QCoro::Task<> PurchaseSession::createInvoice() {
    QPointer<PurchaseSession> self(this);
    const QString path = QStringLiteral("/payments/qpay/create-invoice");
    const std::optional<QJsonValue> body = co_await postForApp(path);
    if (!self || !body)
        co_return;
    try {
        const QString invoiceId = requiredText(*body, u"invoiceId", QStringLiteral("invoice"));
        const QJsonValue qr = body->toObject().value(QLatin1String("qrCode"));
        m_qrCode.clear();
        if (qr.isString() && isHttpsAddress(QUrl(qr.toString(), QUrl::StrictMode)))
            m_qrCode = qr.toString();
        else if (!qr.isNull() && !qr.isUndefined())
            // The invoice stands; only its picture is not fetched.
            m_error = QStringLiteral("The QR code address is not an https address; it is not "
                                     "shown");
        m_invoiceId = invoiceId;
        m_busy = false;
        emit changed();
        startQPayPolling();
    } catch (const Error &e) {
        fail(e.message());
    }
}

void PurchaseSession::startQPayPolling() {
    // One check at a time: a new invoice replaces the timer of the last one.
    stopPolling();
    m_poll = new QTimer(this);
    m_poll->setInterval(Config::instance().timings.qpayCheck);
    connect(m_poll, &QTimer::timeout, this, [this] {
        if (!m_invoiceId.isEmpty())
            detach(check(m_invoiceId), "QPay check");
    });
    m_poll->start();
    emit changed();
}

QCoro::Task<> PurchaseSession::check(QString invoiceId) {
    QPointer<PurchaseSession> self(this);
    const std::shared_ptr<CatalogBackend> backend = m_backend;
    try {
        // Checks do not wait for each other: a slow answer may overlap the
        // next tick's, and both may report the payment.
        const QString path = QStringLiteral("/payments/qpay/check/") +
                             QString::fromLatin1(QUrl::toPercentEncoding(invoiceId));
        const QUrlQuery noQuery;
        const QJsonValue body = co_await backend->get(path, noQuery);
        if (!self)
            co_return;
        const QJsonObject answer = body.toObject();
        if (answer.value(QLatin1String("paid")) == QJsonValue(true) ||
            answer.value(QLatin1String("status")) == QJsonValue(QStringLiteral("PAID")))
            showSuccess();
    } catch (const Error &) {
        // A failed check is asked again at the next tick.
    }
}

void PurchaseSession::payWithCard() {
    if (m_busy || m_succeeded)
        return;
    // Without a key nothing is asked of our backend: no intent is made that
    // could never be paid. The reason is the operator's business; the user
    // reads that paying by card is not possible here.
    if (!m_cards || m_cards->unavailableReason()) {
        if (m_cards)
            qWarning("Card payments are unavailable: %s",
                     qPrintable(*m_cards->unavailableReason()));
        m_error = cardsUnavailableText();
        emit changed();
        return;
    }
    // The payment started earlier for this app is paid, not a second one.
    if (m_pending) {
        if (const auto secret = m_pending->secretFor(m_appId)) {
            // The sheet follows this payment from here on.
            if (m_cardCancel)
                m_cardCancel->cancel();
            m_error.clear();
            openSheet(*secret);
            return;
        }
    }
    detach(createIntent(), "card payment");
}

void PurchaseSession::openSheet(const QString &secret) {
    // Busy while the sheet is open, as from "Төлөх" on.
    m_busy = true;
    m_clientSecret = secret;
    m_sheetStage = QStringLiteral("entry");
    m_sheetOpen = true;
    emit changed();
}

QCoro::Task<> PurchaseSession::createIntent() {
    QPointer<PurchaseSession> self(this);
    const QString path = QStringLiteral("/payments/stripe/create-intent");
    const std::optional<QJsonValue> body = co_await postForApp(path);
    if (!self || !body)
        co_return;
    try {
        const QString secret = requiredText(*body, u"clientSecret", QStringLiteral("card payment"));
        CardService::intentIdOf(secret);
        if (m_pending)
            m_pending->remember(m_appId, secret);
        openSheet(secret);
    } catch (const Error &e) {
        fail(e.message());
    }
}

void PurchaseSession::confirmCard() {
    if (!m_sheetOpen || m_sheetStage != QLatin1String("entry") || !m_card->valid() || !m_cards)
        return;
    m_lastFour = m_card->lastFour();
    m_sheetStage = QStringLiteral("confirming");
    m_cardCancel = std::make_shared<CancelToken>();
    emit changed();
    detach(confirm(m_card->details(), m_cardCancel), "card confirmation");
}

QCoro::Task<> PurchaseSession::confirm(CardDetails card, std::shared_ptr<CancelToken> cancel) {
    QPointer<PurchaseSession> self(this);
    QPointer<CardService> cards = m_cards;
    const QString secret = m_clientSecret;
    std::function<void()> onAuthentication = [self] {
        if (!self)
            return;
        self->m_sheetStage = QStringLiteral("authenticating");
        emit self->changed();
    };
    try {
        co_await cards->pay(secret, std::move(card), cancel, std::move(onAuthentication));
        if (!self || cancel->isCancelled())
            co_return;
        if (m_pending)
            m_pending->forget(m_appId);
        closeSheet();
        showSuccess(); // busy stays set: the dialog takes over
    } catch (const Error &e) {
        // A cancelled run was already closed by whoever cancelled it.
        if (!self || cancel->isCancelled())
            co_return;
        // An intent the service no longer knows cannot be paid: the next
        // "Төлөх" asks the backend for the app's payment again.
        const auto *refusal = dynamic_cast<const CardError *>(&e);
        if (refusal && refusal->status() == 404 && m_pending)
            m_pending->forget(m_appId);
        closeSheet();
        fail(e.message());
    }
}

QCoro::Task<> PurchaseSession::resume(QString secret, std::shared_ptr<CancelToken> cancel) {
    QPointer<PurchaseSession> self(this);
    QPointer<CardService> cards = m_cards;
    // Only one follows the payment: the background watch stops while the
    // screen does it.
    if (m_pending)
        m_pending->stopWatching(m_appId);
    std::function<void()> onWaiting = [self, secret] {
        if (!self)
            return;
        self->openSheet(secret);
        self->m_sheetStage = QStringLiteral("authenticating");
        emit self->changed();
    };
    try {
        co_await cards->watch(secret, cancel, std::move(onWaiting));
        if (!self || cancel->isCancelled())
            co_return;
        if (m_pending)
            m_pending->forget(m_appId);
        closeSheet();
        showSuccess();
    } catch (const Error &e) {
        // Refused or failed at the bank, or still undecided: the same
        // payment is offered again; only a sheet that was waiting says why.
        if (!self || cancel->isCancelled() || !m_sheetOpen)
            co_return;
        closeSheet();
        fail(e.message());
    }
}

void PurchaseSession::leaveToWatch() {
    if (m_pending && !m_appId.isEmpty())
        m_pending->watch(m_appId);
}

void PurchaseSession::cancelSheet() {
    if (!m_sheetOpen)
        return;
    // The card may have gone to the service, and the bank's page may still be
    // completed in the browser: the payment is watched on, and the licences
    // come when it succeeds.
    if (m_sheetStage != QLatin1String("entry"))
        leaveToWatch();
    if (m_cardCancel)
        m_cardCancel->cancel();
    closeSheet();
    // Cancelling is the user's own act: nothing to say, ready to pay again.
    fail(QString());
}

void PurchaseSession::closeSheet() {
    m_sheetOpen = false;
    m_sheetStage = QStringLiteral("entry");
    m_clientSecret.clear();
    m_card->clear();
    emit changed();
}

void PurchaseSession::stopPolling() {
    // Later, not now: this may run inside the timer's own tick.
    if (m_poll) {
        m_poll->stop();
        m_poll->deleteLater();
        m_poll = nullptr;
    }
}

void PurchaseSession::showSuccess() {
    if (m_succeeded)
        return;
    m_succeeded = true;
    stopPolling();
    userLicensesProvider()->reload();
    emit changed();
    emit paid();
}

} // namespace dovrek
