#include "OfflineCatalogBackend.h"

#include "core/config/Error.h"
#include "core/storage/AnswerCache.h"
#include "shared/providers/StoreConnection.h"

#include <QPointer>

#include <optional>

namespace dovrek {

OfflineCatalogBackend::OfflineCatalogBackend(std::shared_ptr<CatalogBackend> inner,
                                             std::shared_ptr<AnswerCache> cache,
                                             StoreConnection *connection, UserLookup currentUser)
    : m_inner(std::move(inner))
    , m_cache(std::move(cache))
    , m_connection(connection)
    , m_currentUser(std::move(currentUser)) {}

QString OfflineCatalogBackend::cacheKey(const QString &path, const QUrlQuery &query) {
    const QString encoded = query.toString(QUrl::FullyEncoded);
    return encoded.isEmpty() ? path : path + QLatin1Char('?') + encoded;
}

QCoro::Task<QJsonValue> OfflineCatalogBackend::get(const QString &path, const QUrlQuery &query) {
    const std::shared_ptr<CatalogBackend> inner = m_inner;
    const std::shared_ptr<AnswerCache> cache = m_cache;
    QPointer<StoreConnection> connection(m_connection);
    // The user whose answers these are: the one signed in when the read began.
    const QString user = m_currentUser ? m_currentUser() : QString();
    const QString key = cacheKey(path, query);
    std::optional<Error> failure;
    try {
        QJsonValue body = co_await inner->get(path, query);
        cache->put(user, key, body);
        if (connection)
            connection->reportReached();
        co_return body;
    } catch (const Error &error) {
        if (!StoreConnection::isUnreachable(error))
            throw;
        failure = error;
    }
    if (connection)
        connection->reportUnreachable();
    if (const std::optional<AnswerCache::Kept> kept = cache->get(user, key))
        co_return kept->body;
    throw *failure;
}

QCoro::Task<QJsonValue> OfflineCatalogBackend::post(const QString &path, const QJsonValue &body) {
    const std::shared_ptr<CatalogBackend> inner = m_inner;
    QPointer<StoreConnection> connection(m_connection);
    std::optional<Error> failure;
    try {
        QJsonValue answer = co_await inner->post(path, body);
        if (connection)
            connection->reportReached();
        co_return answer;
    } catch (const Error &error) {
        if (!StoreConnection::isUnreachable(error))
            throw;
        failure = error;
    }
    if (connection)
        connection->reportUnreachable();
    throw Error(failure->kind(),
                StoreConnection::kNeedsConnection + QStringLiteral(": ") + failure->message());
}

} // namespace dovrek
