#pragma once

#include <QCoroTask>
#include <QJsonValue>
#include <QString>
#include <QUrlQuery>

#include <memory>

namespace dovrek {

class ApiClient;
class CancelToken;

// The part of the backend the store screens talk to: JSON GETs and POSTs on
// backend paths. Failures are thrown as dovrek::Error. The product uses
// ApiCatalogBackend; component tests put a scripted one in its place.
class CatalogBackend {
public:
    virtual ~CatalogBackend() = default;
    // Firing `cancel` gives up the read: it fails with kind Cancelled.
    virtual QCoro::Task<QJsonValue> get(const QString &path, const QUrlQuery &query = {},
                                        std::shared_ptr<CancelToken> cancel = {}) = 0;
    virtual QCoro::Task<QJsonValue> post(const QString &path, const QJsonValue &body) = 0;
};

// CatalogBackend over the process's ApiClient.
class ApiCatalogBackend : public CatalogBackend {
public:
    explicit ApiCatalogBackend(ApiClient *client);
    QCoro::Task<QJsonValue> get(const QString &path, const QUrlQuery &query = {},
                                std::shared_ptr<CancelToken> cancel = {}) override;
    QCoro::Task<QJsonValue> post(const QString &path, const QJsonValue &body) override;

private:
    ApiClient *m_client;
};

} // namespace dovrek
