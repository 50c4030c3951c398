#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <vector>

namespace dovrek::devserver {

struct App;
class Catalog;

struct License {
    QString id;
    QString userId;
    QString appId;
    QString key;
    bool active = true;
    qint64 createdMs = 0;
    QString source; // "seed", "qpay" or "card"
};

struct Invoice {
    QString id;
    QString userId;
    QString appId;
    qint64 amountMnt = 0;
    bool paid = false;
    qint64 createdMs = 0;
};

// A refusal of the emulated card-payment service. Its routes answer it as the
// service's error object: {"error": {"type", "code", "message",
// "payment_intent"?}} with `status`.
struct CardServiceError {
    int status;
    QString type; // card_error, invalid_request_error, api_error
    QString code;
    QString message;
    QJsonValue intent = QJsonValue::Undefined; // the intent, for a refusal about one

    QJsonObject toJson() const;
};

struct PaymentIntent {
    QString id;
    QString secretHash; // SHA-256 of the client secret
    // The client secret itself, kept so that a second request for the same
    // purchase gets this intent back (empty in state saved by older servers).
    QString secret;
    QString userId;
    QString appId;
    qint64 amountCents = 0;
    QString status; // requires_payment_method, requires_action, succeeded
    QString errorCode;
    QString errorMessage;
    qint64 createdMs = 0;
};

// Licences and the two ways to buy one: QPay invoices and card payment
// intents, with the card-payment service's test cards. A paid invoice or a
// succeeded intent grants the licence. Not thread-safe: the Store's lock
// guards it.
class Payments {
public:
    static constexpr qint64 kMntPerUsd = 3450;
    static const QString kCardSucceeds;
    static const QString kCardDeclined;
    static const QString kCardNeedsAuthentication;

    explicit Payments(qint64 qpayPayDelayMs)
        : m_qpayPayDelayMs(qpayPayDelayMs) {}

    bool owns(const QString &userId, const QString &appId) const;
    QJsonArray licenses(const QString &userId, Catalog &catalog, const QString &baseUrl) const;
    // Grants a licence unless the user already holds one for the app.
    void grant(const QString &userId, const QString &appId, const QString &source, qint64 now);

    // QPay: {"invoiceId", "qrCode" (image address), "payUrl", "amount", "currency"}.
    QJsonObject createInvoice(const QString &userId, const App &app, qint64 now,
                              const QString &baseUrl);
    // {"invoiceId", "paid", "status"}; pays by itself once the delay has passed.
    QJsonObject checkInvoice(const QString &invoiceId, const QString &userId, qint64 now);
    const Invoice *invoice(const QString &invoiceId) const;
    // Marks the invoice paid and grants the licence; false for an unknown id.
    bool payInvoice(const QString &invoiceId, qint64 now);
    static QString payUrl(const QString &invoiceId, const QString &baseUrl);

    // Card: {"clientSecret", "paymentIntentId", "amount", "currency"}. While
    // the user has an open intent for the app (not succeeded), that intent
    // is answered again instead of a second one that could be paid as well;
    // `reused` tells which.
    QJsonObject createIntent(const QString &userId, const App &app, qint64 now,
                             bool *reused = nullptr);
    // The card-payment service's PaymentIntent object, its "client_secret"
    // included as the service answers whoever holds it; the client secret
    // must match (CardServiceError 404 otherwise).
    QJsonObject intent(const QString &intentId, const QString &clientSecret,
                       const QString &baseUrl);
    // Confirms with a test card. Throws CardServiceError: 402 for a declined
    // or impossible card, 400 for an intent that has succeeded already.
    QJsonObject confirm(const QString &intentId, const QString &clientSecret,
                        const QString &cardNumber, qint64 now, const QString &baseUrl);
    const PaymentIntent *intentById(const QString &intentId) const;
    // Finishes the extra authentication of a requires_action intent.
    void authenticate(const QString &intentId, bool approved, qint64 now);

    QJsonObject toJson() const;
    void restore(const QJsonObject &json);

private:
    static void ensureBuyable(const App &app);
    PaymentIntent &checkedIntent(const QString &intentId, const QString &clientSecret);
    CardServiceError decline(PaymentIntent &intent, const QString &code, const QString &message,
                             const QString &clientSecret, const QString &baseUrl) const;
    QJsonObject intentJson(const PaymentIntent &intent, const QString &clientSecret,
                           const QString &baseUrl) const;

    qint64 m_qpayPayDelayMs;
    std::vector<License> m_licenses;
    std::vector<Invoice> m_invoices;
    std::vector<PaymentIntent> m_intents;
};

} // namespace dovrek::devserver
