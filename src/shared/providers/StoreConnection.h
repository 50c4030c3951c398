#pragma once

#include "core/api/HttpError.h"
#include "core/api/RetryRule.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <exception>
#include <functional>

class QQmlEngine;
class QJSEngine;

namespace dovrek {

// Whether the store's backend can be reached, as the catalogue reads and the
// friends' calls found it, and the one back-off rule (RetryRule) of every
// background request to it. A call that cannot reach it (no connection, a
// timeout, a 5xx or 429 answer) puts the store offline; from then on the
// polls and refreshes ask admitBackground() before each request, which lets
// one probe through at the rule's pace, and `probe` is tried in the
// background at that pace too, until a call is answered again: then
// `backOnline` tells the screens to refresh. Calls the user asked for never
// ask. QML reads the process-wide one as the singleton `StoreConnection`.
class StoreConnection : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(StoreConnection)
    QML_SINGLETON
    Q_PROPERTY(bool offline READ offline NOTIFY changed)
    Q_PROPERTY(QDateTime offlineSince READ offlineSince NOTIFY changed)
    // The bar's text while offline, empty otherwise.
    Q_PROPERTY(QString notice READ notice NOTIFY changed)
    Q_PROPERTY(QString needsConnection READ needsConnection CONSTANT)
public:
    using Probe = std::function<QCoro::Task<>()>;

    // "Интернэт холболт шаардлагатай": what buying, installing, reviews and
    // friends say while the backend cannot be reached.
    static const QString kNeedsConnection;

    // No default argument: Qt 6.4 builds a QML singleton that can be made
    // without arguments itself, passing over `create`.
    explicit StoreConnection(QObject *parent);
    ~StoreConnection() override;

    static StoreConnection *create(QQmlEngine *, QJSEngine *);

    // A failure of a backend call that means the backend is out of reach or
    // asks to be left alone (rather than a refusal or a bad answer).
    static bool isUnreachable(const std::exception &error);
    // The wait the failure's Retry-After asks for, if any.
    static std::optional<Millis> retryAfterOf(const std::exception &error);

    // Awaits `call`, a call to the backend, and tells `connection` (while it
    // exists) what it found: an answer, a refusal included, reports the
    // backend reached, a failure that isUnreachable reports it out of reach.
    // Every failure is thrown on; the caller decides what the user sees.
    template <typename T>
    static QCoro::Task<T> watch(QPointer<StoreConnection> connection, QCoro::Task<T> call);

    bool offline() const { return m_offline; }
    QDateTime offlineSince() const { return m_since; }
    QString notice() const;
    QString needsConnection() const { return kNeedsConnection; }
    static QString noticeFor(const QDateTime &since, const QDateTime &now);

    // What the background retry tries; it reports its own outcome.
    void setProbe(Probe probe) { m_probe = std::move(probe); }

    // Whether a background request (a poll, a refresh) may go now; while the
    // backend fails, the one admitted probes it.
    bool admitBackground() { return m_rule.admit(); }

    // The outcome of a call; without a ticket, of one that just ended.
    quint64 started() { return m_rule.started(); }
    void reportReached() { reportReached(started()); }
    void reportReached(quint64 ticket);
    void reportUnreachable() { reportUnreachable(started()); }
    void reportUnreachable(quint64 ticket, std::optional<Millis> retryAfter = std::nullopt);

signals:
    void changed();
    // The backend answered again after being out of reach.
    void backOnline();

private:
    QCoro::Task<> retry(quint64 generation);

    bool m_offline = false;
    QDateTime m_since;
    Probe m_probe;
    quint64 m_generation = 0;
    RetryRule m_rule;
};

template <typename T>
QCoro::Task<T> StoreConnection::watch(QPointer<StoreConnection> connection, QCoro::Task<T> call) {
    const quint64 ticket = connection ? connection->started() : 0;
    try {
        T result = co_await call;
        if (connection)
            connection->reportReached(ticket);
        co_return result;
    } catch (const std::exception &error) {
        if (connection) {
            if (isUnreachable(error))
                connection->reportUnreachable(ticket, retryAfterOf(error));
            else if (dynamic_cast<const HttpError *>(&error))
                connection->reportReached(ticket);
        }
        throw;
    }
}

// The process-wide connection state of the store.
StoreConnection *storeConnectionProvider();

} // namespace dovrek
