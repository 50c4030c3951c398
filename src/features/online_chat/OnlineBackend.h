#pragma once

#include "core/api/ApiTypes.h"

#include <QCoroTask>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrlQuery>

namespace dovrek {

class ApiClient;
class StoreConnection;

// The backend calls of the online chat, answering the decoded JSON body.
// Failures are thrown as dovrek::Error (HttpError for a refusal). The product
// uses ApiOnlineBackend; component tests put a scripted one in its place.
class OnlineBackend : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual QCoro::Task<QJsonValue> get(QString path, QUrlQuery query = {}) = 0;
    // get()'s answer undecoded, for one that may be large; by default
    // get()'s value written out again as JSON.
    virtual QCoro::Task<QByteArray> getRaw(QString path);
    virtual QCoro::Task<QJsonValue> post(QString path, QJsonValue body = {}) = 0;
    virtual QCoro::Task<QJsonValue> del(QString path) = 0;
    virtual QCoro::Task<QJsonValue> upload(QString path, QList<MultipartPart> parts) = 0;
};

// OnlineBackend over the process's ApiClient. Every call tells `connection`
// whether it reached the backend, as the store's reads do: the friends'
// screens and the store share one offline state and one return to online.
class ApiOnlineBackend : public OnlineBackend {
    Q_OBJECT
public:
    ApiOnlineBackend(ApiClient *client, StoreConnection *connection, QObject *parent = nullptr);
    QCoro::Task<QJsonValue> get(QString path, QUrlQuery query = {}) override;
    QCoro::Task<QByteArray> getRaw(QString path) override;
    QCoro::Task<QJsonValue> post(QString path, QJsonValue body = {}) override;
    QCoro::Task<QJsonValue> del(QString path) override;
    QCoro::Task<QJsonValue> upload(QString path, QList<MultipartPart> parts) override;

private:
    QCoro::Task<QJsonValue> watched(QCoro::Task<ApiResponse> call);

    ApiClient *m_client;
    QPointer<StoreConnection> m_connection;
};

// The process-wide online chat backend, over apiClientProvider() and
// storeConnectionProvider().
OnlineBackend *onlineBackendProvider();

} // namespace dovrek
