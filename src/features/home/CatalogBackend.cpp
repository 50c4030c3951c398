/*
 * Forwards catalogue requests to the ApiClient and returns just the body of each response; errors
 * pass through to the awaiting caller.
 */
#include "CatalogBackend.h"

#include "core/api/ApiClient.h"

namespace dovrek {

// The client is borrowed, never deleted here, so it must outlive this backend.
ApiCatalogBackend::ApiCatalogBackend(ApiClient *client)
    : m_client(client) {}

QCoro::Task<QJsonValue> ApiCatalogBackend::get(const QString &path, const QUrlQuery &query,
                                               std::shared_ptr<CancelToken> cancel) {
    const ApiResponse response = co_await m_client->get(path, query, std::move(cancel));
    co_return response.body;
}

QCoro::Task<QJsonValue> ApiCatalogBackend::post(const QString &path, const QJsonValue &body) {
    const ApiResponse response = co_await m_client->post(path, body);
    co_return response.body;
}

} // namespace dovrek
