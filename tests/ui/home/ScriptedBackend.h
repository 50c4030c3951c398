#pragma once

#include "features/home/CatalogBackend.h"

#include <QHash>
#include <QJsonValue>
#include <QObject>
#include <QStringList>
#include <QVariantList>

// A backend for component tests, driven from QML as the context property
// `Backend`: canned answers per path (or per path and query), failures,
// requests held until released, and the log of requests.
class ScriptedBackend : public QObject, public dovrek::CatalogBackend {
    Q_OBJECT
    Q_PROPERTY(QStringList requests READ requests NOTIFY requestsChanged)
public:
    using QObject::QObject;

    // `key` is a path ("/apps/featured"), a path with its query
    // ("/apps?category=education&sort=createdAt&page=1&limit=40"), or
    // "POST " and a path for the answer to a post.
    Q_INVOKABLE void reply(const QString &key, const QString &json);
    Q_INVOKABLE void fail(const QString &key, const QString &message);
    Q_INVOKABLE void hold();
    Q_INVOKABLE void release();
    Q_INVOKABLE void clearRequests();
    // Posts are answered with success unless `failPosts` is set.
    Q_INVOKABLE void setFailPosts(bool fail) { m_failPosts = fail; }
    // AppModel values from a JSON list of records (for components given apps).
    Q_INVOKABLE QVariantList apps(const QString &json) const;
    // A list of `n` valid records as JSON text.
    Q_INVOKABLE QString appsJson(int n, const QString &prefix = QStringLiteral("app")) const;
    // Puts the process's store connection offline or back online.
    Q_INVOKABLE void setStoreOffline(bool offline);

    QStringList requests() const { return m_requests; }

    QCoro::Task<QJsonValue> get(const QString &path, const QUrlQuery &query = {},
                                std::shared_ptr<dovrek::CancelToken> cancel = {}) override;
    QCoro::Task<QJsonValue> post(const QString &path, const QJsonValue &body) override;

signals:
    void requestsChanged();
    void released();

private:
    QJsonValue answer(const QString &path, const QString &key) const;

    QHash<QString, QString> m_replies;
    QHash<QString, QString> m_failures;
    QStringList m_requests;
    bool m_held = false;
    bool m_failPosts = false;
};
