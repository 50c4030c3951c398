/*
 * Every HTTP verb is reduced to a text key such as "POST /friends/accept/r1" and passed to answer,
 * which logs it, waits while requests are held, and then picks the outcome. A refusal is looked up
 * first, then a canned reply, then a default that depends on the verb. Posted bodies and uploaded
 * parts play no part in the match.
 */
#include "ScriptedOnlineBackend.h"

#include "core/api/HttpError.h"
#include "core/config/Error.h"
#include "shared/providers/StoreConnection.h"

#include <QCoroSignal>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

QJsonValue parse(const QString &json) {
    // Wrapped, so that any JSON value (a text, null) parses.
    const QJsonDocument doc = QJsonDocument::fromJson(("[" + json + "]").toUtf8());
    // Text that does not parse even when wrapped, such as "[{", comes back as a plain string.
    return doc.isArray() ? doc.array().at(0) : QJsonValue(json);
}

} // namespace

void ScriptedOnlineBackend::reply(const QString &key, const QString &json) {
    // Dropping the key from the other table lets the latest of reply and refuse win; answer would
    // otherwise prefer the refusal.
    m_refusals.remove(key);
    m_replies.insert(key, json);
}

void ScriptedOnlineBackend::refuse(const QString &key, int status, const QString &json) {
    m_replies.remove(key);
    m_refusals.insert(key, {status, json});
}

void ScriptedOnlineBackend::setStoreOffline(bool offline) {
    if (offline)
        dovrek::storeConnectionProvider()->reportUnreachable();
    else
        dovrek::storeConnectionProvider()->reportReached();
}

void ScriptedOnlineBackend::hold() {
    m_held = true;
}

void ScriptedOnlineBackend::release() {
    // Cleared before the signal, so that requests made by the resumed code are not held again.
    m_held = false;
    emit released();
}

void ScriptedOnlineBackend::clearRequests() {
    m_requests.clear();
    emit requestsChanged();
}

QCoro::Task<QJsonValue> ScriptedOnlineBackend::answer(QString key) {
    // Logged before the wait, so a test can see a held request. The tables are read after it, so
    // an outcome scripted meanwhile still applies.
    m_requests.append(key);
    emit requestsChanged();
    if (m_held)
        co_await qCoro(this, &ScriptedOnlineBackend::released);
    if (m_refusals.contains(key)) {
        const Refusal r = m_refusals.value(key);
        if (r.status == 0)
            throw dovrek::Error(dovrek::Error::Kind::Connection,
                                QStringLiteral("Connection refused"));
        throw dovrek::HttpError(r.status, QStringLiteral("Refused"), parse(r.body));
    }
    if (m_replies.contains(key))
        co_return parse(m_replies.value(key));
    if (!key.startsWith(QLatin1String("GET ")))
        co_return QJsonValue(); // actions succeed unless told otherwise
    throw dovrek::HttpError(404, QStringLiteral("Not Found"),
                            QJsonObject{{QStringLiteral("message"), QStringLiteral("no reply")}});
}

QCoro::Task<QJsonValue> ScriptedOnlineBackend::get(QString path, QUrlQuery query) {
    QString key = QStringLiteral("GET ") + path;
    if (!query.isEmpty())
        key += QLatin1Char('?') + query.toString(QUrl::FullyDecoded);
    co_return co_await answer(key);
}

QCoro::Task<QJsonValue> ScriptedOnlineBackend::post(QString path, QJsonValue) {
    co_return co_await answer(QStringLiteral("POST ") + path);
}

QCoro::Task<QJsonValue> ScriptedOnlineBackend::del(QString path) {
    co_return co_await answer(QStringLiteral("DELETE ") + path);
}

QCoro::Task<QJsonValue> ScriptedOnlineBackend::upload(QString path, QList<dovrek::MultipartPart>) {
    co_return co_await answer(QStringLiteral("UPLOAD ") + path);
}
