#pragma once

#include "core/config/Config.h"
#include "core/config/Error.h"

#include <QCoroTask>
#include <QDeadlineTimer>
#include <QJsonValue>
#include <QObject>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace dovrek {

class CancelToken;
class HttpExchange;

// A card as typed into the payment sheet. It goes to the card service and
// nowhere else: never to our backend, a log, a file or the clipboard.
struct CardDetails {
    QString number; // digits only
    int expMonth = 0;
    int expYear = 0; // four digits
    QString cvc;
};

// A PaymentIntent object of the card service, the fields the client acts on.
struct CardIntent {
    QString id;
    QString status; // succeeded, requires_action, processing, requires_payment_method, ...
    QString nextActionType;
    QUrl redirectUrl;         // next_action.redirect_to_url.url
    QString lastErrorMessage; // last_payment_error.message
    QString lastErrorCode;

    // Strict: anything but a PaymentIntent object throws Error(Validation).
    static CardIntent fromJson(const QJsonValue &json);
};

// The card service refused a request: its HTTP status and its error object
// {"error": {"type", "code", "message"}}. The message is the service's own
// and is what the user sees.
class CardError : public Error {
public:
    CardError(int status, QString type, QString code, QString message);

    int status() const noexcept { return m_status; }
    const QString &type() const noexcept { return m_type; }
    const QString &code() const noexcept { return m_code; }

private:
    int m_status;
    QString m_type;
    QString m_code;
};

// Our own card layer: the card service's public client API, spoken with the
// publishable key (Config::cardKey) as the bearer credential against
// Config::cardApi. It confirms a payment intent that our backend created,
// follows the bank's authentication in the browser when the service asks
// for one, and reports the outcome. Requests and answers go to the HTTP log
// without the card: the request body is never printed.
class CardService : public QObject {
    Q_OBJECT
public:
    // Opens an address in the user's browser; false when it could not.
    using UrlOpener = std::function<bool(const QUrl &)>;

    explicit CardService(const Config &config = Config::instance(), UrlOpener opener = {},
                         QObject *parent = nullptr);
    ~CardService() override;

    // Why no card payment can be made (no key, no usable address), or none.
    std::optional<QString> unavailableReason() const;

    // "pi_x" of the client secret "pi_x_secret_y"; throws Error(Validation)
    // for anything else.
    static QString intentIdOf(const QString &clientSecret);

    // POST /v1/payment_intents/{id}/confirm with the card, form-encoded.
    QCoro::Task<CardIntent> confirm(QString clientSecret, CardDetails card,
                                    std::shared_ptr<CancelToken> cancel = {});
    // GET /v1/payment_intents/{id}?client_secret=...
    QCoro::Task<CardIntent> retrieve(QString clientSecret,
                                     std::shared_ptr<CancelToken> cancel = {});

    // The whole payment. Completes only when the intent has succeeded; throws
    // CardError with the service's message when it refuses, Error otherwise,
    // and Error(Cancelled) once `cancel` fires. When the bank must confirm,
    // opens its page in the browser (https only), calls `onAuthentication`
    // and asks the service every Timings::cardAuthenticationPoll until the
    // intent is decided. A question the service does not answer (no
    // connection, timeout, 429, 5xx) is asked again with a growing pause (up
    // to Timings::cardPollBackoffMax); after
    // Timings::cardAuthenticationDeadline the wait ends with Error(Timeout)
    // (stillWaitingText), while the intent may still be paid.
    QCoro::Task<void> pay(QString clientSecret, CardDetails card,
                          std::shared_ptr<CancelToken> cancel,
                          std::function<void()> onAuthentication = {});
    // Follows an intent confirmed earlier (its bank page may still be open in
    // the browser) the same way, without opening anything: completes when it
    // has succeeded, throws CardError once it has failed. `onWaiting` is
    // called when it is still waiting for the bank.
    QCoro::Task<void> watch(QString clientSecret, std::shared_ptr<CancelToken> cancel,
                            std::function<void()> onWaiting = {});

    // A failure after which the same question may be asked again.
    static bool isTransient(const Error &error);
    static QString stillWaitingText();

private:
    QCoro::Task<CardIntent> retrieveThroughFailures(QString clientSecret,
                                                    std::shared_ptr<CancelToken> cancel,
                                                    std::optional<QDeadlineTimer> until);
    QCoro::Task<void> follow(QString clientSecret, CardIntent intent,
                             std::shared_ptr<CancelToken> cancel,
                             std::function<void()> onAuthentication, bool openPage);
    QCoro::Task<CardIntent> send(QByteArray method, QUrl url, QByteArray form, QString shownBody,
                                 std::shared_ptr<CancelToken> cancel);
    QUrl intentUrl(const QString &intentId, const QString &suffix = {}) const;

    HttpExchange *m_http;
    QUrl m_api;
    QString m_key;
    Timings m_timings;
    std::optional<QString> m_setupError;
    UrlOpener m_opener;
};

// The process-wide card layer.
CardService *cardServiceProvider();

} // namespace dovrek
