#pragma once

#include "CardEntry.h"

#include <QCoroTask>
#include <QJsonValue>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace dovrek {

class CancelToken;
class CardService;
class CatalogBackend;
class PendingCardPayments;

// The state and the work of one purchase screen: the chosen method, the QPay
// invoice with its QR address and the periodic check, and the card payment
// (an intent from our backend, confirmed with the card service through the
// payment sheet). It lives as long as its screen: when the screen goes, the
// check stops and a card confirmation under way is cancelled, and nothing
// it was waiting for reaches another page. `paid` is emitted at most once.
//
// A card payment is never started twice for one app: the intent is kept in
// PendingCardPayments from its creation until it has succeeded. Opening the
// screen again takes it up (waiting for the bank, or paying it with a card);
// a payment left while the bank was still to confirm it is watched there.
class PurchaseSession : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString appId READ appId WRITE setAppId NOTIFY changed)
    Q_PROPERTY(QString method READ method NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(QString invoiceId READ invoiceId NOTIFY changed)
    Q_PROPERTY(QString qrCode READ qrCode NOTIFY changed)
    Q_PROPERTY(int runningChecks READ runningChecks NOTIFY changed)
    Q_PROPERTY(bool sheetOpen READ sheetOpen NOTIFY changed)
    Q_PROPERTY(QString sheetStage READ sheetStage NOTIFY changed)
    Q_PROPERTY(dovrek::CardEntry *card READ card CONSTANT)
    Q_PROPERTY(QString cardLabel READ cardLabel NOTIFY changed)
    Q_PROPERTY(bool succeeded READ succeeded NOTIFY changed)
public:
    explicit PurchaseSession(QObject *parent = nullptr);
    // With the backend and card layer given (tests); the default takes the
    // process-wide ones.
    PurchaseSession(std::shared_ptr<CatalogBackend> backend, CardService *cards,
                    PendingCardPayments *pending, QObject *parent = nullptr);
    ~PurchaseSession() override;

    QString appId() const { return m_appId; }
    void setAppId(const QString &appId);
    QString method() const { return m_method; }
    bool busy() const { return m_busy; }
    QString errorText() const { return m_error; }
    QString invoiceId() const { return m_invoiceId; }
    QString qrCode() const { return m_qrCode; }
    // How many periodic QPay checks are running (0 or 1).
    int runningChecks() const;
    bool sheetOpen() const { return m_sheetOpen; }
    // "entry", "confirming" or "authenticating".
    QString sheetStage() const { return m_sheetStage; }
    CardEntry *card() const { return m_card; }
    // "•••• 4242" once the sheet holds a valid card (kept after it closes).
    QString cardLabel() const;
    bool succeeded() const { return m_succeeded; }

    Q_INVOKABLE void selectCard();
    Q_INVOKABLE void selectQPay();
    Q_INVOKABLE void createQPayInvoice();
    // "Төлөх": asks our backend for a payment intent and opens the sheet.
    Q_INVOKABLE void payWithCard();
    // The sheet's "Төлбөр батлах": confirms with the card typed in.
    Q_INVOKABLE void confirmCard();
    // The sheet's "Болих": closes it as a cancel, which shows no error.
    Q_INVOKABLE void cancelSheet();

    // What the card form says when this client has no card payments.
    static QString cardsUnavailableText();

signals:
    void changed();
    // The payment is confirmed; the screen shows its success dialog.
    void paid();

private:
    // Posts this app to a payment endpoint, busy while it runs; a failure
    // ends in fail(). Empty when it failed or the session is gone.
    QCoro::Task<std::optional<QJsonValue>> postForApp(QString path);
    QCoro::Task<> createInvoice();
    QCoro::Task<> createIntent();
    QCoro::Task<> confirm(CardDetails card, std::shared_ptr<CancelToken> cancel);
    // Takes up the app's pending card payment when the screen opens.
    QCoro::Task<> resume(QString secret, std::shared_ptr<CancelToken> cancel);
    void openSheet(const QString &secret);
    // The payment was left while the bank was still to confirm it.
    void leaveToWatch();
    QCoro::Task<> check(QString invoiceId);
    void startQPayPolling();
    void stopPolling();
    void closeSheet();
    void fail(const QString &text);
    void showSuccess();

    std::shared_ptr<CatalogBackend> m_backend;
    QPointer<CardService> m_cards;
    QPointer<PendingCardPayments> m_pending;
    CardEntry *m_card;
    QTimer *m_poll = nullptr;
    std::shared_ptr<CancelToken> m_cardCancel;

    QString m_appId;
    QString m_method = QStringLiteral("card");
    bool m_busy = false;
    QString m_error;
    QString m_invoiceId;
    QString m_qrCode;
    QString m_clientSecret;
    bool m_sheetOpen = false;
    QString m_sheetStage = QStringLiteral("entry");
    QString m_lastFour;
    bool m_succeeded = false;
};

} // namespace dovrek
