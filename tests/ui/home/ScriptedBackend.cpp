/*
 * Stands in for the store's backend in UI tests, answering from JSON texts and failures scripted
 * by key. A request is recorded first, then waits for `released` if the backend is held, and only
 * then has its answer looked up. Tests can therefore inspect a pending request, or change its
 * reply, before letting it go on.
 */
#include "ScriptedBackend.h"

#include "shared/providers/StoreConnection.h"

#include "core/config/Error.h"
#include "features/home/AppModel.h"

#include <QCoroSignal>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using dovrek::Error;

void ScriptedBackend::reply(const QString &key, const QString &json) {
    // `reply` and `fail` each drop the other's entry, so the latest call for a key decides.
    m_failures.remove(key);
    m_replies.insert(key, json);
}

void ScriptedBackend::fail(const QString &key, const QString &message) {
    m_replies.remove(key);
    m_failures.insert(key, message);
}

void ScriptedBackend::hold() {
    m_held = true;
}

void ScriptedBackend::release() {
    // Cleared before the signal, so that a request made by a resumed coroutine does not wait
    // again.
    m_held = false;
    emit released();
}

void ScriptedBackend::clearRequests() {
    m_requests.clear();
    emit requestsChanged();
}

QVariantList ScriptedBackend::apps(const QString &json) const {
    QVariantList list;
    for (const QJsonValue &v : QJsonDocument::fromJson(json.toUtf8()).array())
        list.append(QVariant::fromValue(dovrek::AppModel::fromJson(v.toObject())));
    return list;
}

QString ScriptedBackend::appsJson(int n, const QString &prefix) const {
    QJsonArray list;
    for (int i = 0; i < n; ++i) {
        const QString id = prefix + QString::number(i);
        // With prefix "a", item 3 has id "a3", price 2.5, 2100 installs and 3 ratings; items with
        // an even index are free.
        list.append(QJsonObject{{QStringLiteral("id"), id},
                                {QStringLiteral("slug"), id},
                                {QStringLiteral("name"), QStringLiteral("App ") + id},
                                {QStringLiteral("shortDescription"), QStringLiteral("About ") + id},
                                {QStringLiteral("priceUsd"), i % 2 ? 2.5 : 0},
                                {QStringLiteral("installCount"), i * 700},
                                {QStringLiteral("ratingAvg"), 4.5},
                                {QStringLiteral("ratingCount"), i}});
    }
    return QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact));
}

QJsonValue ScriptedBackend::answer(const QString &path, const QString &key) const {
    // The full key wins over the bare path: "/apps?page=2" is tried first, then "/apps", which
    // serves any query without a script of its own.
    for (const QString &k : {key, path}) {
        if (m_failures.contains(k))
            throw Error(Error::Kind::Http, m_failures.value(k));
        if (m_replies.contains(k)) {
            const QJsonDocument doc = QJsonDocument::fromJson(m_replies.value(k).toUtf8());
            // Text that does not parse as JSON ends up as an empty object.
            return doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
        }
    }
    throw Error(Error::Kind::Http, QStringLiteral("HTTP 404: no reply for ") + key);
}

QCoro::Task<QJsonValue> ScriptedBackend::get(const QString &path, const QUrlQuery &query,
                                             std::shared_ptr<dovrek::CancelToken>) {
    // The query is decoded, so tests write keys with plain characters instead of percent escapes.
    const QString key =
        query.isEmpty() ? path : path + QLatin1Char('?') + query.toString(QUrl::FullyDecoded);
    m_requests.append(key);
    emit requestsChanged();
    if (m_held)
        co_await qCoro(this, &ScriptedBackend::released);
    co_return answer(path, key);
}

QCoro::Task<QJsonValue> ScriptedBackend::post(const QString &path, const QJsonValue &body) {
    m_requests.append(
        QStringLiteral("POST ") + path + QLatin1Char(' ') +
        QString::fromUtf8(QJsonDocument(body.toObject()).toJson(QJsonDocument::Compact)));
    emit requestsChanged();
    if (m_held)
        co_await qCoro(this, &ScriptedBackend::released);
    // This switch overrides any scripted answer to a post.
    if (m_failPosts)
        throw Error(Error::Kind::Http, QStringLiteral("HTTP 500: refused"));
    // A post with a scripted answer ("POST /path") gets it.
    const QString key = QStringLiteral("POST ") + path;
    if (m_replies.contains(key) || m_failures.contains(key))
        co_return answer(key, key);
    // Unlike `get`, a post without a script succeeds, with a null value.
    co_return QJsonValue();
}

// Reports to the shared connection provider only; scripted replies keep working while the store
// counts as offline.
void ScriptedBackend::setStoreOffline(bool offline) {
    if (offline)
        dovrek::storeConnectionProvider()->reportUnreachable();
    else
        dovrek::storeConnectionProvider()->reportReached();
}
