#pragma once

#include "features/online_chat/OnlineBackend.h"

#include <QHash>
#include <QStringList>

// An online chat backend for component tests, driven from QML as the context
// property `Backend`: canned answers per request ("GET /friends",
// "GET /users/search?q=ann", "POST /friends/accept/r1"), refusals with a
// status and a JSON body, requests held until released, and the log; and the
// store's connection state.
class ScriptedOnlineBackend : public dovrek::OnlineBackend {
    Q_OBJECT
    Q_PROPERTY(QStringList requests READ requests NOTIFY requestsChanged)
public:
    using OnlineBackend::OnlineBackend;

    // Answers with `json` (any JSON text, also a malformed list).
    Q_INVOKABLE void reply(const QString &key, const QString &json);
    // Refuses with `status` and the body `json`; status 0 fails as a
    // connection that could not be made.
    Q_INVOKABLE void refuse(const QString &key, int status, const QString &json);
    // Puts the process's store connection offline or back online.
    Q_INVOKABLE void setStoreOffline(bool offline);
    Q_INVOKABLE void hold();
    Q_INVOKABLE void release();
    Q_INVOKABLE void clearRequests();
    Q_INVOKABLE int count(const QString &key) const { return int(m_requests.count(key)); }

    QStringList requests() const { return m_requests; }

    QCoro::Task<QJsonValue> get(QString path, QUrlQuery query = {}) override;
    QCoro::Task<QJsonValue> post(QString path, QJsonValue body = {}) override;
    QCoro::Task<QJsonValue> del(QString path) override;
    QCoro::Task<QJsonValue> upload(QString path, QList<dovrek::MultipartPart> parts) override;

signals:
    void requestsChanged();
    void released();

private:
    QCoro::Task<QJsonValue> answer(QString key);

    struct Refusal {
        int status;
        QString body;
    };
    QHash<QString, QString> m_replies;
    QHash<QString, Refusal> m_refusals;
    QStringList m_requests;
    bool m_held = false;
};
