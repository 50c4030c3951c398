/*
 * Sells apps on the development server and records who owns them. A purchase runs one of two ways:
 * an invoice is created and then paid through payInvoice, directly or by a check made after the
 * delay; or a card intent is created, confirmed with a test card and, for one of the cards,
 * authenticated as well. Both ways end in grant, which adds the licence that owns and licenses
 * read. The state is three in-memory vectors, which toJson and restore turn into JSON and back.
 * Pointers and references into a vector last only until it grows or is restored.
 */
#include "Payments.h"

#include "ApiError.h"
#include "Catalog.h"
#include "Clock.h"
#include "Random.h"
#include "Sha256.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace dovrek::devserver {

// All three numbers pass luhnValid, so confirm gets past its number check and reaches the branch
// meant for each. A replacement must pass it too, or the card would answer incorrect_number
// instead.
const QString Payments::kCardSucceeds = QStringLiteral("4242424242424242");
const QString Payments::kCardDeclined = QStringLiteral("4000000000000002");
const QString Payments::kCardNeedsAuthentication = QStringLiteral("4000002500003155");

namespace {

// Joins four random groups of five characters with hyphens after the fixed prefix, 28 characters
// in all.
QString licenseKey() {
    return QStringLiteral("DVRK-%1-%2-%3-%4")
        .arg(randomKeyGroup(5), randomKeyGroup(5), randomKeyGroup(5), randomKeyGroup(5));
}

// Luhn checksum, walked from the last digit to the first with every second digit doubled. For
// 4242424242424242 each 2 stays 2 and each 4 becomes 8, so the eight pairs give 80 and the number
// is valid. The caller must pass digits only, because digitValue returns -1 for other characters.
bool luhnValid(const QString &digits) {
    int sum = 0;
    bool twice = false;
    for (auto it = digits.crbegin(); it != digits.crend(); ++it) {
        int d = it->digitValue();
        // Taking 9 off a two-digit product equals adding its digits: 7 doubles to 14 and counts as
        // 5, which is 1 + 4.
        if (twice && (d *= 2) > 9)
            d -= 9;
        sum += d;
        twice = !twice;
    }
    return sum % 10 == 0;
}

} // namespace

// Only active licences count. A user whose licence is inactive may buy the app again, and grant
// then adds a second entry beside the old one.
bool Payments::owns(const QString &userId, const QString &appId) const {
    return std::any_of(m_licenses.cbegin(), m_licenses.cend(), [&](const License &l) {
        return l.userId == userId && l.appId == appId && l.active;
    });
}

// Lists inactive licences too, marked by isActive, in the order they were granted.
QJsonArray Payments::licenses(const QString &userId, Catalog &catalog,
                              const QString &baseUrl) const {
    QJsonArray out;
    for (const License &l : m_licenses) {
        if (l.userId != userId)
            continue;
        // The app stays null when the catalog no longer finds its id, so the licence itself is
        // still listed.
        QJsonValue app = QJsonValue::Null;
        if (const App *a = catalog.find(l.appId))
            app = QJsonObject{
                {QStringLiteral("id"), a->info.id},
                {QStringLiteral("slug"), a->info.slug},
                {QStringLiteral("name"), a->info.name},
                {QStringLiteral("iconUrl"), baseUrl + QStringLiteral("/assets/") + a->iconFile}};
        out.append(QJsonObject{{QStringLiteral("id"), l.id},
                               {QStringLiteral("app"), app},
                               {QStringLiteral("licenseKey"), l.key},
                               {QStringLiteral("isActive"), l.active},
                               {QStringLiteral("expiresAt"), QJsonValue::Null},
                               {QStringLiteral("createdAt"), isoUtc(l.createdMs)}});
    }
    return out;
}

void Payments::grant(const QString &userId, const QString &appId, const QString &source,
                     qint64 now) {
    // This check makes grant safe to repeat: paying by card and by invoice for the same app leaves
    // one active licence, with the source of whichever came first.
    if (!owns(userId, appId))
        m_licenses.push_back(
            {randomId(QStringLiteral("lic_")), userId, appId, licenseKey(), true, now, source});
}

// Both purchase paths call this before the ownership check, so a free app is refused with a bad
// request even for a user who holds a licence for it.
void Payments::ensureBuyable(const App &app) {
    if (app.info.priceUsd <= 0)
        throw ApiError::badRequest(QStringLiteral("This app is free: there is nothing to pay"));
}

// The parts are joined as they are, so baseUrl must come without a trailing slash. Invoice ids
// made by randomId are a prefix and hex digits and need no URL escaping.
QString Payments::payUrl(const QString &invoiceId, const QString &baseUrl) {
    return baseUrl + QStringLiteral("/payments/qpay/pay/") + invoiceId;
}

QJsonObject Payments::createInvoice(const QString &userId, const App &app, qint64 now,
                                    const QString &baseUrl) {
    ensureBuyable(app);
    if (owns(userId, app.info.id))
        throw ApiError::conflict(QStringLiteral("You already own this app"));
    // The tögrög amount is fixed here, so a later price change does not touch an existing invoice.
    // A price of 2.50 gives 2.50 * 3450 = 8625.
    const Invoice invoice{randomId(QStringLiteral("inv_")),
                          userId,
                          app.info.id,
                          std::llround(app.info.priceUsd * kMntPerUsd),
                          false,
                          now};
    m_invoices.push_back(invoice);
    return {{QStringLiteral("invoiceId"), invoice.id},
            {QStringLiteral("qrCode"),
             baseUrl + QStringLiteral("/payments/qpay/qr/") + invoice.id + QStringLiteral(".png")},
            {QStringLiteral("payUrl"), payUrl(invoice.id, baseUrl)},
            {QStringLiteral("amount"), invoice.amountMnt},
            {QStringLiteral("currency"), QStringLiteral("MNT")}};
}

// Returns nullptr for an unknown id. The pointer leads into m_invoices, so do not keep it across
// createInvoice or restore.
const Invoice *Payments::invoice(const QString &invoiceId) const {
    const auto it = std::find_if(m_invoices.cbegin(), m_invoices.cend(),
                                 [&](const Invoice &i) { return i.id == invoiceId; });
    return it == m_invoices.cend() ? nullptr : &*it;
}

// Another user's invoice gets the same answer as an unknown one, so the reply does not tell that
// the id exists.
QJsonObject Payments::checkInvoice(const QString &invoiceId, const QString &userId, qint64 now) {
    const Invoice *found = invoice(invoiceId);
    if (!found || found->userId != userId)
        throw ApiError::notFound(QStringLiteral("Unknown invoice"));
    // No timer runs for the delayed payment: it happens inside the first check made late enough.
    // With a delay of 5000 and an invoice created at 1000, a check at 5999 is still pending and
    // one at 6000 pays. A delay of 0 or less turns this off, leaving payInvoice as the way to pay.
    if (!found->paid && m_qpayPayDelayMs > 0 && now - found->createdMs >= m_qpayPayDelayMs)
        payInvoice(invoiceId, now);
    // Read after the possible payment above, so the check that crosses the delay already answers
    // PAID.
    const bool paid = invoice(invoiceId)->paid;
    return {{QStringLiteral("invoiceId"), invoiceId},
            {QStringLiteral("paid"), paid},
            {QStringLiteral("status"), paid ? QStringLiteral("PAID") : QStringLiteral("PENDING")}};
}

bool Payments::payInvoice(const QString &invoiceId, qint64 now) {
    const auto it = std::find_if(m_invoices.begin(), m_invoices.end(),
                                 [&](const Invoice &i) { return i.id == invoiceId; });
    if (it == m_invoices.end())
        return false;
    // A repeated payment still returns true but grants nothing again, so callers can retry freely.
    if (!it->paid) {
        it->paid = true;
        grant(it->userId, it->appId, QStringLiteral("qpay"), now);
    }
    return true;
}

// Answers with an open intent for the same user and app when there is one, otherwise stores a new
// one. The free-app and ownership checks come first, so neither case is reached for an app that
// cannot be bought.
QJsonObject Payments::createIntent(const QString &userId, const App &app, qint64 now,
                                   bool *reused) {
    ensureBuyable(app);
    if (owns(userId, app.info.id))
        throw ApiError::conflict(QStringLiteral("You already own this app"));
    // A declined or authenticating intent still counts as open. One without a stored secret is
    // passed over, because the client could not be given the secret it needs to confirm.
    const auto open =
        std::find_if(m_intents.cbegin(), m_intents.cend(), [&](const PaymentIntent &p) {
            return p.userId == userId && p.appId == app.info.id && !p.secret.isEmpty() &&
                   p.status != QLatin1String("succeeded") && p.status != QLatin1String("canceled");
        });
    // Written before either return, but left untouched when one of the checks above throws.
    if (reused)
        *reused = open != m_intents.cend();
    // The amount is the one stored when the intent was created, even if the app's price has
    // changed since.
    if (open != m_intents.cend())
        return {{QStringLiteral("clientSecret"), open->secret},
                {QStringLiteral("paymentIntentId"), open->id},
                {QStringLiteral("amount"), open->amountCents},
                {QStringLiteral("currency"), QStringLiteral("usd")}};
    PaymentIntent intent;
    intent.id = randomId(QStringLiteral("pi_"));
    // The intent id is part of the secret. The 18 random bytes become 24 base64 characters with no
    // padding to strip.
    const QString secret = intent.id + QStringLiteral("_secret_") + randomToken(18);
    intent.secretHash = sha256Hex(secret.toUtf8());
    intent.secret = secret;
    intent.userId = userId;
    intent.appId = app.info.id;
    // Rounding matters because prices are binary fractions: 19.99 * 100 comes out just below 1999,
    // and plain truncation would charge 1998 cents.
    intent.amountCents = std::llround(app.info.priceUsd * 100);
    intent.status = QStringLiteral("requires_payment_method");
    intent.createdMs = now;
    m_intents.push_back(intent);
    return {{QStringLiteral("clientSecret"), secret},
            {QStringLiteral("paymentIntentId"), intent.id},
            {QStringLiteral("amount"), intent.amountCents},
            {QStringLiteral("currency"), QStringLiteral("usd")}};
}

// Returns nullptr for an unknown id. The pointer is good until createIntent adds an intent or
// restore replaces the list.
const PaymentIntent *Payments::intentById(const QString &intentId) const {
    const auto it = std::find_if(m_intents.cbegin(), m_intents.cend(),
                                 [&](const PaymentIntent &p) { return p.id == intentId; });
    return it == m_intents.cend() ? nullptr : &*it;
}

// Finds the intent that a client secret opens, for intent and confirm. It compares hashes rather
// than the stored secret, so an intent restored with an empty secret field still works for a
// client that holds the secret. The reference must not outlive a change to the size of m_intents.
PaymentIntent &Payments::checkedIntent(const QString &intentId, const QString &clientSecret) {
    const auto it = std::find_if(m_intents.begin(), m_intents.end(),
                                 [&](const PaymentIntent &p) { return p.id == intentId; });
    // An unknown id and a wrong secret answer alike, so ids cannot be probed.
    if (it == m_intents.end() || it->secretHash != sha256Hex(clientSecret.toUtf8()))
        throw CardServiceError{
            404, QStringLiteral("invalid_request_error"), QStringLiteral("resource_missing"),
            QStringLiteral("No such payment_intent, or the client secret does not match.")};
    return *it;
}

// Builds the body only; the HTTP status stays in the struct for the route to send. An
// incorrect_number refusal is a card_error as well but carries no decline_code.
QJsonObject CardServiceError::toJson() const {
    QJsonObject error{{QStringLiteral("type"), type},
                      {QStringLiteral("code"), code},
                      {QStringLiteral("message"), message}};
    if (code == QLatin1String("card_declined"))
        error.insert(QStringLiteral("decline_code"), QStringLiteral("generic_decline"));
    // The member defaults to Undefined, which marks a refusal that concerns no known intent, such
    // as the 404 from checkedIntent. The key is then left out rather than sent as null.
    if (!intent.isUndefined())
        error.insert(QStringLiteral("payment_intent"), intent);
    return {{QStringLiteral("error"), error}};
}

// The secret comes from the caller instead of intent.secret, since the stored one may be empty
// while the caller's has already been matched against the hash.
QJsonObject Payments::intentJson(const PaymentIntent &intent, const QString &clientSecret,
                                 const QString &baseUrl) const {
    // Only requires_action gives the client something to do: open the authentication page, which
    // leads to authenticate. In the other states this stays null.
    QJsonValue nextAction = QJsonValue::Null;
    if (intent.status == QLatin1String("requires_action"))
        nextAction =
            QJsonObject{{QStringLiteral("type"), QStringLiteral("redirect_to_url")},
                        {QStringLiteral("redirect_to_url"),
                         QJsonObject{{QStringLiteral("url"),
                                      baseUrl + QStringLiteral("/card/authenticate/") + intent.id},
                                     {QStringLiteral("return_url"), QJsonValue::Null}}}};
    // An empty errorCode means that the last attempt did not fail. A failed authentication is
    // reported as invalid_request_error, other failures as card_error.
    QJsonValue lastError = QJsonValue::Null;
    if (!intent.errorCode.isEmpty())
        lastError =
            QJsonObject{{QStringLiteral("type"),
                         intent.errorCode == QLatin1String("payment_intent_authentication_failure")
                             ? QStringLiteral("invalid_request_error")
                             : QStringLiteral("card_error")},
                        {QStringLiteral("code"), intent.errorCode},
                        {QStringLiteral("message"), intent.errorMessage}};
    return {{QStringLiteral("id"), intent.id},
            {QStringLiteral("object"), QStringLiteral("payment_intent")},
            {QStringLiteral("client_secret"), clientSecret},
            {QStringLiteral("status"), intent.status},
            {QStringLiteral("amount"), intent.amountCents},
            {QStringLiteral("currency"), QStringLiteral("usd")},
            {QStringLiteral("livemode"), false},
            {QStringLiteral("payment_method_types"), QJsonArray{QStringLiteral("card")}},
            {QStringLiteral("next_action"), nextAction},
            {QStringLiteral("last_payment_error"), lastError}};
}

QJsonObject Payments::intent(const QString &intentId, const QString &clientSecret,
                             const QString &baseUrl) {
    return intentJson(checkedIntent(intentId, clientSecret), clientSecret, baseUrl);
}

// Records the failure on the intent, then returns the error for confirm to throw. The fields must
// be set before intentJson runs, so that the intent inside the error shows this failure. Going
// back to requires_payment_method lets the client confirm the same intent with another card.
CardServiceError Payments::decline(PaymentIntent &intent, const QString &code,
                                   const QString &message, const QString &clientSecret,
                                   const QString &baseUrl) const {
    intent.status = QStringLiteral("requires_payment_method");
    intent.errorCode = code;
    intent.errorMessage = message;
    return {402, QStringLiteral("card_error"), code, message,
            intentJson(intent, clientSecret, baseUrl)};
}

QJsonObject Payments::confirm(const QString &intentId, const QString &clientSecret,
                              const QString &cardNumber, qint64 now, const QString &baseUrl) {
    // The reference stays valid throughout, because grant adds to m_licenses and nothing here
    // resizes m_intents.
    PaymentIntent &intent = checkedIntent(intentId, clientSecret);
    // Stops a second charge on a paid intent. It throws directly instead of through decline, which
    // would put the status back to requires_payment_method.
    if (intent.status == QLatin1String("succeeded"))
        throw CardServiceError{400, QStringLiteral("invalid_request_error"),
                               QStringLiteral("payment_intent_unexpected_state"),
                               QStringLiteral("This PaymentIntent has already succeeded."),
                               intentJson(intent, clientSecret, baseUrl)};
    // Spaces and hyphens are dropped first, so "4242 4242 4242 4242" compares equal to the test
    // card.
    QString digits = cardNumber;
    digits.remove(QRegularExpression(QStringLiteral("[ -]")));
    static const QRegularExpression kDigits(QStringLiteral("^[0-9]{12,19}$"));
    // The pattern is tested first because luhnValid relies on getting digits only.
    if (!kDigits.match(digits).hasMatch() || !luhnValid(digits))
        throw decline(intent, QStringLiteral("incorrect_number"),
                      QStringLiteral("Your card number is incorrect."), clientSecret, baseUrl);

    // Clears what an earlier attempt left, so a success or a request for authentication does not
    // still show the old decline.
    intent.errorCode.clear();
    intent.errorMessage.clear();
    if (digits == kCardSucceeds) {
        intent.status = QStringLiteral("succeeded");
        grant(intent.userId, intent.appId, QStringLiteral("card"), now);
    } else if (digits == kCardNeedsAuthentication) {
        intent.status = QStringLiteral("requires_action");
    } else {
        // A well-formed number that is not a test card is declined too, with a message that says
        // why.
        throw decline(intent, QStringLiteral("card_declined"),
                      digits == kCardDeclined
                          ? QStringLiteral("Your card was declined.")
                          : QStringLiteral(
                                "Your card was declined. This is a test service: use a test card."),
                      clientSecret, baseUrl);
    }
    return intentJson(intent, clientSecret, baseUrl);
}

// Acts only on an intent waiting in requires_action, so a second answer is a conflict and cannot
// reverse the first. Refusal sends the intent back for another confirm; approval needs no clearing
// of errors, since confirm did that before setting the state.
void Payments::authenticate(const QString &intentId, bool approved, qint64 now) {
    const auto it = std::find_if(m_intents.begin(), m_intents.end(),
                                 [&](const PaymentIntent &p) { return p.id == intentId; });
    if (it == m_intents.end())
        throw ApiError::notFound(QStringLiteral("No such payment intent"));
    if (it->status != QLatin1String("requires_action"))
        throw ApiError::conflict(QStringLiteral("This payment is not waiting for authentication"));
    if (approved) {
        it->status = QStringLiteral("succeeded");
        grant(it->userId, it->appId, QStringLiteral("card"), now);
    } else {
        it->status = QStringLiteral("requires_payment_method");
        // intentJson compares against this exact code to choose the error type, so the two must
        // change together.
        it->errorCode = QStringLiteral("payment_intent_authentication_failure");
        it->errorMessage = QStringLiteral("The card's authentication failed.");
    }
}

// Writes the full state for restore, secrets and hashes included. The key names here and in
// restore must stay the same, or the field silently comes back as its default.
QJsonObject Payments::toJson() const {
    QJsonArray licenses;
    for (const License &l : m_licenses)
        licenses.append(QJsonObject{{QStringLiteral("id"), l.id},
                                    {QStringLiteral("userId"), l.userId},
                                    {QStringLiteral("appId"), l.appId},
                                    {QStringLiteral("key"), l.key},
                                    {QStringLiteral("active"), l.active},
                                    {QStringLiteral("createdAt"), l.createdMs},
                                    {QStringLiteral("source"), l.source}});
    QJsonArray invoices;
    for (const Invoice &i : m_invoices)
        invoices.append(QJsonObject{{QStringLiteral("id"), i.id},
                                    {QStringLiteral("userId"), i.userId},
                                    {QStringLiteral("appId"), i.appId},
                                    {QStringLiteral("amountMnt"), i.amountMnt},
                                    {QStringLiteral("paid"), i.paid},
                                    {QStringLiteral("createdAt"), i.createdMs}});
    QJsonArray intents;
    for (const PaymentIntent &p : m_intents)
        intents.append(QJsonObject{{QStringLiteral("id"), p.id},
                                   {QStringLiteral("secretHash"), p.secretHash},
                                   {QStringLiteral("secret"), p.secret},
                                   {QStringLiteral("userId"), p.userId},
                                   {QStringLiteral("appId"), p.appId},
                                   {QStringLiteral("amountCents"), p.amountCents},
                                   {QStringLiteral("status"), p.status},
                                   {QStringLiteral("errorCode"), p.errorCode},
                                   {QStringLiteral("errorMessage"), p.errorMessage},
                                   {QStringLiteral("createdAt"), p.createdMs}});
    return {{QStringLiteral("licenses"), licenses},
            {QStringLiteral("invoices"), invoices},
            {QStringLiteral("intents"), intents}};
}

// Replaces the whole state rather than merging. Missing lists become empty and missing fields take
// defaults; nothing is rejected. The braces below fill the structs by position, so reordering
// fields in Payments.h means reordering them here.
void Payments::restore(const QJsonObject &json) {
    const auto str = [](const QJsonObject &o, const char *key) {
        return o.value(QLatin1String(key)).toString();
    };
    // Numbers pass through double, which is exact for whole values up to 2^53, far above a
    // present-day time in milliseconds.
    const auto num = [](const QJsonObject &o, const char *key) {
        return qint64(o.value(QLatin1String(key)).toDouble());
    };
    m_licenses.clear();
    for (const QJsonValue &v : json.value(QStringLiteral("licenses")).toArray()) {
        const QJsonObject o = v.toObject();
        // A licence without an "active" field counts as active, while an invoice below without
        // "paid" counts as unpaid.
        m_licenses.push_back({str(o, "id"), str(o, "userId"), str(o, "appId"), str(o, "key"),
                              o.value(QStringLiteral("active")).toBool(true), num(o, "createdAt"),
                              str(o, "source")});
    }
    m_invoices.clear();
    for (const QJsonValue &v : json.value(QStringLiteral("invoices")).toArray()) {
        const QJsonObject o = v.toObject();
        m_invoices.push_back({str(o, "id"), str(o, "userId"), str(o, "appId"), num(o, "amountMnt"),
                              o.value(QStringLiteral("paid")).toBool(), num(o, "createdAt")});
    }
    m_intents.clear();
    for (const QJsonValue &v : json.value(QStringLiteral("intents")).toArray()) {
        const QJsonObject o = v.toObject();
        m_intents.push_back({str(o, "id"), str(o, "secretHash"), str(o, "secret"), str(o, "userId"),
                             str(o, "appId"), num(o, "amountCents"), str(o, "status"),
                             str(o, "errorCode"), str(o, "errorMessage"), num(o, "createdAt")});
    }
}

} // namespace dovrek::devserver
