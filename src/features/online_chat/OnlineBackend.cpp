#include "OnlineBackend.h"

#include "core/api/ApiClient.h"
#include "features/auth/ApiClientProvider.h"
#include "shared/providers/ProcessCell.h"

namespace dovrek {

ApiOnlineBackend::ApiOnlineBackend(ApiClient *client, QObject *parent)
    : OnlineBackend(parent)
    , m_client(client) {}

QCoro::Task<QJsonValue> ApiOnlineBackend::get(QString path, QUrlQuery query) {
    co_return (co_await m_client->get(path, query)).body;
}

QCoro::Task<QJsonValue> ApiOnlineBackend::post(QString path, QJsonValue body) {
    co_return (co_await m_client->post(path, body)).body;
}

QCoro::Task<QJsonValue> ApiOnlineBackend::del(QString path) {
    co_return (co_await m_client->del(path)).body;
}

QCoro::Task<QJsonValue> ApiOnlineBackend::upload(QString path, QList<MultipartPart> parts) {
    co_return (co_await m_client->postMultipart(path, parts)).body;
}

OnlineBackend *onlineBackendProvider() {
    return ProcessCell<OnlineBackend>::read(
        [] { return new ApiOnlineBackend(apiClientProvider(), QCoreApplication::instance()); });
}

} // namespace dovrek
