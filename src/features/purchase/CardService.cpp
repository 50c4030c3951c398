/*
 * Confirms a card payment at the card service and follows its intent until it succeeds, fails or
 * the deadline passes. pay() confirms with the card's details first, while watch() only asks about
 * an intent that already exists; both then hand over to follow(), which polls. Every request goes
 * through send(), which adds the key, turns a refusal into a CardError and has
 * CardIntent::fromJson() check the answer. The client secret names the payment at each step, and
 * the shared cancel token is tested around requests and pauses.
 */
#include "CardService.h"

#include "core/api/CancelToken.h"
#include "core/api/HttpExchange.h"
#include "core/api/HttpLog.h"
#include "core/api/Https.h"
#include "core/api/RecordReader.h"
#include "shared/providers/ProcessCell.h"

#include <QCoroTimer>
#include <QDeadlineTimer>
#include <QDesktopServices>
#include <QJsonObject>
#include <QRegularExpression>

namespace dovrek {

namespace {

// The Validation kind is not transient for isTransient(), so a malformed answer ends the polling
// instead of being asked for again.
Error malformed(const QString &what) {
    return Error(Error::Kind::Validation,
                 QStringLiteral("The card service answered with something that is not a "
                                "payment (%1)")
                     .arg(what));
}

Error cancelledError() {
    return Error(Error::Kind::Cancelled, QStringLiteral("The payment was cancelled."));
}

// A null token stands for a payment that cannot be cancelled. Cancelling leaves the coroutines as
// an exception, by the same way as any other failure.
void throwIfCancelled(const std::shared_ptr<CancelToken> &cancel) {
    if (cancel && cancel->isCancelled())
        throw cancelledError();
}

// Form encoding as the service reads it: every name and value percent-encoded
// in full, so a '+' or '&' in a value cannot change what is sent.
QByteArray formEncoded(const QList<std::pair<QString, QString>> &fields) {
    QByteArray out;
    for (const auto &[name, value] : fields) {
        if (!out.isEmpty())
            out += '&';
        // Names are encoded as well, so the brackets in "payment_method_data[type]" go out as %5B
        // and %5D, and a value "a&b" as "a%26b".
        out += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
    }
    return out;
}

// What the log shows of the service's answers: only the fields the client
// acts on. The rest (the client secret, the payment method with the card's
// details, the intent a refusal embeds) stays out of it.
QStringList shownAnswer(const QJsonValue &body) {
    // toObject() gives an empty object for any other type, so such a body shows no fields and
    // reaches the placeholder text below.
    const QJsonObject o = body.toObject();
    QJsonObject shown;
    for (const char *key : {"id", "object", "status"})
        if (o.value(QLatin1String(key)).isString())
            shown.insert(QLatin1String(key), o.value(QLatin1String(key)));
    const QJsonValue action = o.value(QLatin1String("next_action"));
    // Only the type is taken, because the rest of the action holds the authentication address.
    // When the type is missing, inserting the undefined value adds no key.
    if (action.isObject())
        shown.insert(QStringLiteral("next_action"), action.toObject().value(QLatin1String("type")));
    const QJsonValue lastError = o.value(QLatin1String("last_payment_error"));
    if (lastError.isObject())
        shown.insert(QStringLiteral("last_payment_error"),
                     lastError.toObject().value(QLatin1String("code")));
    const QJsonValue error = o.value(QLatin1String("error"));
    if (error.isObject()) {
        QJsonObject e;
        for (const char *key : {"type", "code", "message"})
            if (error.toObject().value(QLatin1String(key)).isString())
                e.insert(QLatin1String(key), error.toObject().value(QLatin1String(key)));
        shown.insert(QStringLiteral("error"), e);
    }
    // An absent or null body is not reported as foreign; it goes on as an empty object.
    if (shown.isEmpty() && !body.isUndefined() && !body.isNull())
        return {QStringLiteral("(an answer that is not the service's object)")};
    return HttpLog::bodyLines(shown);
}

} // namespace

CardIntent CardIntent::fromJson(const QJsonValue &json) {
    if (!json.isObject())
        throw malformed(QStringLiteral("not an object"));
    const RecordReader record(json.toObject(), QStringLiteral("payment_intent"));
    // Tested before the fields are read, because another kind of object can carry an "id" and a
    // "status" too.
    if (record.json().value(QLatin1String("object")).toString() != QLatin1String("payment_intent"))
        throw malformed(QStringLiteral("\"object\" is not payment_intent"));
    CardIntent intent;
    // A field of the wrong type is rethrown through malformed(), so the caller gets the same kind
    // of error whichever field was at fault.
    try {
        intent.id = record.stringOrEmpty(u"id");
        intent.status = record.stringOrEmpty(u"status");
        if (const auto action = record.optionalObject(u"next_action")) {
            const RecordReader next(*action, QStringLiteral("next_action"));
            intent.nextActionType = next.stringOrEmpty(u"type");
            // StrictMode leaves a malformed address as an invalid QUrl instead of repairing it.
            // follow() checks the address before it opens it.
            if (const auto redirect = next.optionalObject(u"redirect_to_url"))
                intent.redirectUrl = QUrl(RecordReader(*redirect, QStringLiteral("redirect_to_url"))
                                              .stringOrEmpty(u"url"),
                                          QUrl::StrictMode);
        }
        if (const auto error = record.optionalObject(u"last_payment_error")) {
            const RecordReader last(*error, QStringLiteral("last_payment_error"));
            intent.lastErrorMessage = last.stringOrEmpty(u"message");
            intent.lastErrorCode = last.stringOrEmpty(u"code");
        }
    } catch (const Error &fault) {
        throw malformed(fault.message());
    }
    // stringOrEmpty() lets a missing field through as "", so the two that every intent must have
    // are tested here. The others may stay empty.
    if (intent.id.isEmpty() || intent.status.isEmpty())
        throw malformed(QStringLiteral("no \"id\" or \"status\""));
    return intent;
}

// The kind is Http for each CardError, so isTransient() has to look at the status to tell a busy
// service from a final refusal.
CardError::CardError(int status, QString type, QString code, QString message)
    : Error(Kind::Http, std::move(message))
    , m_status(status)
    , m_type(std::move(type))
    , m_code(std::move(code)) {}

CardService::CardService(const Config &config, UrlOpener opener, QObject *parent)
    : QObject(parent)
    , m_http(new HttpExchange(config, this))
    , m_api(config.cardApi)
    , m_key(config.cardKey.trimmed())
    , m_timings(config.timings)
    , m_opener(opener ? std::move(opener)
                      : UrlOpener([](const QUrl &url) { return QDesktopServices::openUrl(url); })) {
    // A setup fault is kept and not thrown, so the object can still be created and asked through
    // unavailableReason(); send() throws it on use. With both settings missing, only the address
    // is named.
    if (!isHttpsAddress(m_api))
        m_setupError = QStringLiteral("No https:// address of the card service is configured "
                                      "(DOVREK_CARD_API)");
    else if (m_key.isEmpty())
        m_setupError = QStringLiteral("Card payments are not set up: no publishable key is "
                                      "configured (DOVREK_CARD_KEY)");
}

CardService::~CardService() = default;

std::optional<QString> CardService::unavailableReason() const {
    return m_setupError;
}

QString CardService::intentIdOf(const QString &clientSecret) {
    static const QRegularExpression kSecret(
        QStringLiteral("^(pi_[A-Za-z0-9]+)_secret_[A-Za-z0-9_-]+$"));
    // The id's group admits no underscore, so it ends before "_secret_": "pi_12ab_secret_34cd"
    // gives "pi_12ab". The id is later put into the address, and a text of any other form is
    // refused before a request is made.
    const auto match = kSecret.match(clientSecret);
    if (!match.hasMatch())
        throw Error(Error::Kind::Validation,
                    QStringLiteral("The backend's card payment has no valid client secret"));
    return match.captured(1);
}

QUrl CardService::intentUrl(const QString &intentId, const QString &suffix) const {
    QUrl url = m_api;
    // setPath() replaces the whole path, so the configured one is put in front. With a base path
    // of "/x", the id "pi_1" and "/confirm" give "/x/v1/payment_intents/pi_1/confirm".
    url.setPath(m_api.path() + QStringLiteral("/v1/payment_intents/") +
                    QString::fromLatin1(QUrl::toPercentEncoding(intentId)) + suffix,
                QUrl::StrictMode);
    return url;
}

QCoro::Task<CardIntent> CardService::confirm(QString clientSecret, CardDetails card,
                                             std::shared_ptr<CancelToken> cancel) {
    const QString id = intentIdOf(clientSecret);
    const QByteArray form = formEncoded({
        {QStringLiteral("client_secret"), clientSecret},
        {QStringLiteral("payment_method_data[type]"), QStringLiteral("card")},
        {QStringLiteral("payment_method_data[card][number]"), card.number},
        {QStringLiteral("payment_method_data[card][exp_month]"), QString::number(card.expMonth)},
        {QStringLiteral("payment_method_data[card][exp_year]"), QString::number(card.expYear)},
        {QStringLiteral("payment_method_data[card][cvc]"), card.cvc},
    });
    // Arguments of a co_await are locals: g++ 12 mishandles temporaries there.
    QByteArray method = QByteArrayLiteral("POST");
    QUrl url = intentUrl(id, QStringLiteral("/confirm"));
    // Goes into the log in place of the form, which holds the full card number and the CVC.
    QString shown = QStringLiteral("(card details, not shown)");
    co_return co_await send(std::move(method), std::move(url), form, std::move(shown),
                            std::move(cancel));
}

QCoro::Task<CardIntent> CardService::retrieve(QString clientSecret,
                                              std::shared_ptr<CancelToken> cancel) {
    QUrl url = intentUrl(intentIdOf(clientSecret));
    // A GET has no form, so the secret travels in the query. It is encoded beforehand because
    // StrictMode takes the text as already encoded.
    url.setQuery(QStringLiteral("client_secret=") +
                     QString::fromLatin1(QUrl::toPercentEncoding(clientSecret)),
                 QUrl::StrictMode);
    QByteArray method = QByteArrayLiteral("GET");
    QByteArray noForm;
    // Left empty, so that send() sets no text for the request's body in the log.
    QString nothingShown;
    co_return co_await send(std::move(method), std::move(url), std::move(noForm),
                            std::move(nothingShown), std::move(cancel));
}

QCoro::Task<CardIntent> CardService::send(QByteArray method, QUrl url, QByteArray form,
                                          QString shownBody, std::shared_ptr<CancelToken> cancel) {
    // Both tests come before the request is built, so a service that is not set up or a payment
    // already cancelled sends nothing.
    if (m_setupError)
        throw Error(Error::Kind::Validation, *m_setupError);
    throwIfCancelled(cancel);

    HttpExchange::Request request;
    request.method = method;
    request.url = url;
    request.authorization = "Bearer " + m_key.toUtf8();
    request.accept = QByteArrayLiteral("application/json");
    request.contentType =
        method == "POST" ? QByteArrayLiteral("application/x-www-form-urlencoded") : QByteArray();
    request.body = form;
    // The log shows the address without its query (the client secret) and
    // never the form (the card).
    if (!shownBody.isEmpty())
        request.shownBody = QStringList{shownBody};
    request.shownAnswer = &shownAnswer;
    request.cancel = cancel;

    QJsonValue body;
    try {
        body = (co_await m_http->send(std::move(request))).body;
    } catch (const HttpError &refusal) {
        // toObject() and value() yield empty results for whatever is missing, so a refusal without
        // the service's error object ends in the general text with the HTTP status below.
        const QJsonObject error =
            refusal.body().toObject().value(QLatin1String("error")).toObject();
        const QJsonValue message = error.value(QLatin1String("message"));
        if (message.isString() && !message.toString().isEmpty())
            throw CardError(refusal.status(), error.value(QLatin1String("type")).toString(),
                            error.value(QLatin1String("code")).toString(), message.toString());
        throw CardError(
            refusal.status(), {}, {},
            QStringLiteral("The card service refused the payment (HTTP %1)").arg(refusal.status()));
    } catch (const Error &failure) {
        // A cancel during the request can surface as some other failure, so the token is asked
        // first and the caller sees Cancelled and not a connection error.
        throwIfCancelled(cancel);
        if (failure.kind() == Error::Kind::Timeout)
            throw Error(Error::Kind::Timeout,
                        QStringLiteral("The card service did not answer in time"));
        if (failure.kind() == Error::Kind::Connection)
            throw Error(Error::Kind::Connection,
                        QStringLiteral("The card service cannot be reached: ") + failure.message());
        throw;
    }
    // An answer that arrives after the cancel is dropped. For a confirm, the service may have
    // acted on it all the same.
    throwIfCancelled(cancel);
    co_return CardIntent::fromJson(body);
}

QCoro::Task<void> CardService::pay(QString clientSecret, CardDetails card,
                                   std::shared_ptr<CancelToken> cancel,
                                   std::function<void()> onAuthentication) {
    // The secret and the token are copied because follow() needs them again, while the card is
    // moved away. A confirm that fails is not repeated, unlike a retrieve; watch() can ask about
    // the same payment later with the same secret.
    CardIntent intent = co_await confirm(clientSecret, std::move(card), cancel);
    co_await follow(std::move(clientSecret), std::move(intent), std::move(cancel),
                    std::move(onAuthentication), true);
}

QCoro::Task<void> CardService::watch(QString clientSecret, std::shared_ptr<CancelToken> cancel,
                                     std::function<void()> onWaiting) {
    // Without a deadline handed in, the first question gets a full one of its own, and follow()
    // then starts another. The last argument is false, so the authentication page is not opened
    // from here.
    CardIntent intent = co_await retrieveThroughFailures(clientSecret, cancel, {});
    co_await follow(std::move(clientSecret), std::move(intent), std::move(cancel),
                    std::move(onWaiting), false);
}

bool CardService::isTransient(const Error &error) {
    // Too many requests (429) and the service's own faults (500 and up) may pass. Any other
    // refusal, such as a declined card, counts as final.
    if (const auto *refusal = dynamic_cast<const CardError *>(&error))
        return refusal->status() == 429 || refusal->status() >= 500;
    return error.kind() == Error::Kind::Timeout || error.kind() == Error::Kind::Connection;
}

QCoro::Task<CardIntent> CardService::retrieveThroughFailures(QString clientSecret,
                                                             std::shared_ptr<CancelToken> cancel,
                                                             std::optional<QDeadlineTimer> until) {
    const QDeadlineTimer deadline =
        until ? *until : QDeadlineTimer(m_timings.cardAuthenticationDeadline);
    Millis pause = m_timings.cardAuthenticationPoll;
    for (;;) {
        try {
            // The question comes before the deadline test, so at least one is asked even when the
            // deadline handed in has already passed.
            co_return co_await retrieve(clientSecret, cancel);
        } catch (const Error &e) {
            // The intent is still valid at the service whatever happened to
            // one question about it: a dropped connection or a busy service
            // is asked again, less and less often, until the deadline.
            if (!isTransient(e) || deadline.hasExpired())
                throw;
        }
        // The pause stands outside the handler because co_await is not allowed inside a catch
        // block. A cancel does not cut it short, so the token is tested right after it.
        co_await QCoro::sleepFor(pause);
        throwIfCancelled(cancel);
        // With a poll of 2 s and a maximum of 15 s, the pauses are 2, 4, 8, 15 and 15 s. The inner
        // max keeps a maximum set below the poll from making later pauses shorter than the first.
        pause = std::min(pause * 2,
                         std::max(m_timings.cardPollBackoffMax, m_timings.cardAuthenticationPoll));
    }
}

QCoro::Task<void> CardService::follow(QString clientSecret, CardIntent intent,
                                      std::shared_ptr<CancelToken> cancel,
                                      std::function<void()> onAuthentication, bool openPage) {
    const QDeadlineTimer deadline(m_timings.cardAuthenticationDeadline);
    bool waiting = false;
    // Each pass judges the newest status: it returns on success, throws on an end without success,
    // or else pauses and asks again.
    for (;;) {
        throwIfCancelled(cancel);
        if (intent.status == QLatin1String("succeeded"))
            co_return;
        if (intent.status == QLatin1String("requires_payment_method")) {
            // The 402 is set here and does not come from an answer. It lies outside the transient
            // statuses, so a caller that tests this error with isTransient() gets false.
            throw CardError(402, {}, intent.lastErrorCode,
                            intent.lastErrorMessage.isEmpty()
                                ? QStringLiteral("The payment failed.")
                                : intent.lastErrorMessage);
        }
        // Only these two statuses are waited on; any other, such as "canceled", ends the payment
        // with its name in the text.
        if (intent.status != QLatin1String("requires_action") &&
            intent.status != QLatin1String("processing"))
            throw Error(Error::Kind::Validation,
                        QStringLiteral("The payment ended as %1").arg(intent.status));
        // Runs for the first unfinished status only, so later polls neither open the page a second
        // time nor repeat the callback.
        if (!waiting) {
            if (openPage && intent.status == QLatin1String("requires_action")) {
                if (intent.nextActionType != QLatin1String("redirect_to_url"))
                    throw Error(Error::Kind::Validation,
                                QStringLiteral("The card service asks for a step this program "
                                               "cannot take (%1)")
                                    .arg(intent.nextActionType));
                // The address comes from the answer and is handed to the desktop, where another
                // scheme could start some other program.
                if (!isHttpsAddress(intent.redirectUrl))
                    throw Error(Error::Kind::Validation,
                                QStringLiteral("The card service's authentication page is not an "
                                               "https address"));
                if (!m_opener(intent.redirectUrl))
                    throw Error(Error::Kind::Process,
                                QStringLiteral("The browser could not be opened for the card's "
                                               "authentication"));
            }
            waiting = true;
            // Reached only once the page, if one was needed, has been opened, so the caller does
            // not announce an authentication that could not start.
            if (onAuthentication)
                onAuthentication();
        }
        // Tested after the status has been judged, so a success in the last answer still counts
        // when the deadline has just passed.
        if (deadline.hasExpired())
            throw Error(Error::Kind::Timeout, stillWaitingText());
        co_await QCoro::sleepFor(m_timings.cardAuthenticationPoll);
        throwIfCancelled(cancel);
        try {
            // The same deadline is handed down, so repeated failures do not begin a new waiting
            // time.
            intent = co_await retrieveThroughFailures(clientSecret, cancel, deadline);
        } catch (const Error &e) {
            // A transient error gets out only once the deadline has passed. It says nothing about
            // the payment itself, so it is reported as still waiting and not as failed.
            if (isTransient(e))
                throw Error(Error::Kind::Timeout, stillWaitingText());
            throw;
        }
    }
}

// Shared by both ways of running out of time in follow(). The outcome is unknown there, so the
// text claims neither success nor failure.
QString CardService::stillWaitingText() {
    return QStringLiteral("The bank has not confirmed the payment yet. Open this purchase again "
                          "to see whether it went through.");
}

CardService *cardServiceProvider() {
    // The empty opener selects the desktop's browser, and the application object as parent
    // destroys the service with itself.
    return ProcessCell<CardService>::read(
        [] { return new CardService(Config::instance(), {}, QCoreApplication::instance()); });
}

} // namespace dovrek
