#include "OfflineCatalogBackend.h"

#include "core/async/Detach.h"
#include "core/config/Error.h"
#include "core/storage/AnswerCache.h"
#include "shared/providers/StoreConnection.h"

#include <QPointer>

#include <optional>

namespace dovrek {

OfflineCatalogBackend::OfflineCatalogBackend(std::shared_ptr<CatalogBackend> inner,
                                             AnswerCache *cache, StoreConnection *connection,
                                             UserLookup currentUser)
    : m_inner(std::move(inner))
    , m_cache(cache)
    , m_connection(connection)
    , m_currentUser(std::move(currentUser)) {}

QString OfflineCatalogBackend::cacheKey(const QString &path, const QUrlQuery &query) {
    const QString encoded = query.toString(QUrl::FullyEncoded);
    return encoded.isEmpty() ? path : path + QLatin1Char('?') + encoded;
}

QCoro::Task<QJsonValue> OfflineCatalogBackend::get(const QString &path, const QUrlQuery &query,
                                                   std::shared_ptr<CancelToken> cancel) {
    const std::shared_ptr<CatalogBackend> inner = m_inner;
    QPointer<AnswerCache> cache(m_cache);
    QPointer<StoreConnection> connection(m_connection);
    const UserLookup currentUser = m_currentUser;
    // The user whose answers these are: the one signed in when the read began.
    const QString user = currentUser ? currentUser() : QString();
    const QString key = cacheKey(path, query);
    std::optional<Error> failure;
    try {
        // The call and its watch are made before the wait: g++ 12 mishandles
        // temporaries inside a co_await expression.
        auto call = inner->get(path, query, std::move(cancel));
        auto watched = StoreConnection::watch(connection, std::move(call));
        QJsonValue body = co_await watched;
        // Kept only while that user is still signed in: a sign-out meanwhile
        // has removed their answers, and this one must not come back. The
        // writing goes on behind the answer.
        if (cache && currentUser && currentUser() == user)
            detach(cache->put(user, key, body), "answer cache write");
        co_return body;
    } catch (const Error &error) {
        if (!StoreConnection::isUnreachable(error))
            throw;
        failure = error;
    }
    if (cache) {
        const std::optional<AnswerCache::Kept> kept = co_await cache->get(user, key);
        if (kept)
            co_return kept->body;
    }
    throw *failure;
}

QCoro::Task<QJsonValue> OfflineCatalogBackend::post(const QString &path, const QJsonValue &body) {
    const std::shared_ptr<CatalogBackend> inner = m_inner;
    QPointer<StoreConnection> connection(m_connection);
    try {
        auto call = inner->post(path, body);
        auto watched = StoreConnection::watch(connection, std::move(call));
        co_return co_await watched;
    } catch (const Error &error) {
        if (!StoreConnection::isUnreachable(error))
            throw;
        throw Error(error.kind(),
                    StoreConnection::kNeedsConnection + QStringLiteral(": ") + error.message());
    }
}

} // namespace dovrek
