#pragma once

#include "CatalogBackend.h"

#include <functional>
#include <memory>

namespace dovrek {

class AnswerCache;
class StoreConnection;

// The catalogue reads with a memory: every GET goes to the backend first and
// its good answer is kept for the signed-in user; when the backend cannot be
// reached the kept answer is returned instead (or the failure, when there is
// none) and `connection` goes offline. Writes are never kept; one that cannot
// reach the backend fails saying it needs a connection.
class OfflineCatalogBackend : public CatalogBackend {
public:
    using UserLookup = std::function<QString()>;

    OfflineCatalogBackend(std::shared_ptr<CatalogBackend> inner, std::shared_ptr<AnswerCache> cache,
                          StoreConnection *connection, UserLookup currentUser);

    QCoro::Task<QJsonValue> get(const QString &path, const QUrlQuery &query = {}) override;
    QCoro::Task<QJsonValue> post(const QString &path, const QJsonValue &body) override;

    static QString cacheKey(const QString &path, const QUrlQuery &query);

private:
    std::shared_ptr<CatalogBackend> m_inner;
    std::shared_ptr<AnswerCache> m_cache;
    StoreConnection *m_connection;
    UserLookup m_currentUser;
};

} // namespace dovrek
