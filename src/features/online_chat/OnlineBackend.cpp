#include "OnlineBackend.h"

#include "core/api/ApiClient.h"
#include "features/auth/ApiClientProvider.h"
#include "shared/providers/ProcessCell.h"
#include "shared/providers/StoreConnection.h"

namespace dovrek {

QCoro::Task<QByteArray> OnlineBackend::getRaw(QString path) {
    auto answer = get(path);
    co_return encodeBody(co_await answer);
}

ApiOnlineBackend::ApiOnlineBackend(ApiClient *client, StoreConnection *connection, QObject *parent)
    : OnlineBackend(parent)
    , m_client(client)
    , m_connection(connection) {}

// Each call is a coroutine of its own so that its arguments, which the client
// reads by reference, live until it ends. Tasks are made before they are
// awaited: g++ 12 mishandles temporaries inside a co_await expression.

QCoro::Task<QJsonValue> ApiOnlineBackend::watched(QCoro::Task<ApiResponse> call) {
    auto watch = StoreConnection::watch(m_connection, std::move(call));
    co_return (co_await watch).body;
}

QCoro::Task<QJsonValue> ApiOnlineBackend::get(QString path, QUrlQuery query) {
    auto answer = watched(m_client->get(path, query));
    co_return co_await answer;
}

QCoro::Task<QByteArray> ApiOnlineBackend::getRaw(QString path) {
    auto watch = StoreConnection::watch(m_connection, m_client->getRaw(path));
    co_return (co_await watch).raw;
}

QCoro::Task<QJsonValue> ApiOnlineBackend::post(QString path, QJsonValue body) {
    auto answer = watched(m_client->post(path, body));
    co_return co_await answer;
}

QCoro::Task<QJsonValue> ApiOnlineBackend::del(QString path) {
    auto answer = watched(m_client->del(path));
    co_return co_await answer;
}

QCoro::Task<QJsonValue> ApiOnlineBackend::upload(QString path, QList<MultipartPart> parts) {
    auto answer = watched(m_client->postMultipart(path, parts));
    co_return co_await answer;
}

OnlineBackend *onlineBackendProvider() {
    return ProcessCell<OnlineBackend>::read([] {
        return new ApiOnlineBackend(apiClientProvider(), storeConnectionProvider(),
                                    QCoreApplication::instance());
    });
}

} // namespace dovrek
