#pragma once

#include "core/api/ApiTypes.h"

#include <QCoroTask>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QUrlQuery>

namespace dovrek {

class ApiClient;

// The backend calls of the online chat, answering the decoded JSON body.
// Failures are thrown as dovrek::Error (HttpError for a refusal). The product
// uses ApiOnlineBackend; component tests put a scripted one in its place.
class OnlineBackend : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual QCoro::Task<QJsonValue> get(QString path, QUrlQuery query = {}) = 0;
    virtual QCoro::Task<QJsonValue> post(QString path, QJsonValue body = {}) = 0;
    virtual QCoro::Task<QJsonValue> del(QString path) = 0;
    virtual QCoro::Task<QJsonValue> upload(QString path, QList<MultipartPart> parts) = 0;
};

// OnlineBackend over the process's ApiClient.
class ApiOnlineBackend : public OnlineBackend {
    Q_OBJECT
public:
    explicit ApiOnlineBackend(ApiClient *client, QObject *parent = nullptr);
    QCoro::Task<QJsonValue> get(QString path, QUrlQuery query = {}) override;
    QCoro::Task<QJsonValue> post(QString path, QJsonValue body = {}) override;
    QCoro::Task<QJsonValue> del(QString path) override;
    QCoro::Task<QJsonValue> upload(QString path, QList<MultipartPart> parts) override;

private:
    ApiClient *m_client;
};

// The process-wide online chat backend, over apiClientProvider().
OnlineBackend *onlineBackendProvider();

} // namespace dovrek
