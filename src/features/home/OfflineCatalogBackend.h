#pragma once

#include "CatalogBackend.h"

#include <QPointer>

#include <functional>
#include <memory>

namespace dovrek {

class AnswerCache;
class StoreConnection;

// The catalogue reads with a memory: every GET goes to the backend first and
// its good answer is kept for the signed-in user (written behind the answer,
// off the calling thread); when the backend cannot be reached the kept answer
// is returned instead (or the failure, when there is none) and `connection`
// goes offline. Writes are never kept; one that cannot reach the backend
// fails saying it needs a connection.
class OfflineCatalogBackend : public CatalogBackend {
public:
    using UserLookup = std::function<QString()>;

    // `cache` and `connection` may go before this; then nothing is kept or
    // reported.
    OfflineCatalogBackend(std::shared_ptr<CatalogBackend> inner, AnswerCache *cache,
                          StoreConnection *connection, UserLookup currentUser);

    QCoro::Task<QJsonValue> get(const QString &path, const QUrlQuery &query = {},
                                std::shared_ptr<CancelToken> cancel = {}) override;
    QCoro::Task<QJsonValue> post(const QString &path, const QJsonValue &body) override;

    static QString cacheKey(const QString &path, const QUrlQuery &query);

private:
    std::shared_ptr<CatalogBackend> m_inner;
    QPointer<AnswerCache> m_cache;
    QPointer<StoreConnection> m_connection;
    UserLookup m_currentUser;
};

} // namespace dovrek
