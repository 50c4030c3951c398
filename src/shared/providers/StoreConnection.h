#pragma once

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
// friends' calls found it. A call that cannot reach it (no connection, a
// timeout, a 5xx answer) puts the store offline; from then on `probe` is
// tried in the background, first after Timings::offlineRetryFirst and then at
// doubling pauses up to Timings::offlineRetryMax, until a call succeeds
// again: then `backOnline` tells the screens to refresh. QML reads the
// process-wide one as the singleton `StoreConnection`.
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

    // A failure of a backend call that means the backend is out of reach
    // (rather than a refusal or a bad answer).
    static bool isUnreachable(const std::exception &error);

    // Awaits `call`, a call to the backend, and tells `connection` (while it
    // exists) what it found: an answer reports the backend reached, a
    // failure that isUnreachable reports it out of reach. Every failure is
    // thrown on; the caller decides what the user sees.
    template <typename T>
    static QCoro::Task<T> watch(QPointer<StoreConnection> connection, QCoro::Task<T> call);

    bool offline() const { return m_offline; }
    QDateTime offlineSince() const { return m_since; }
    QString notice() const;
    QString needsConnection() const { return kNeedsConnection; }
    static QString noticeFor(const QDateTime &since, const QDateTime &now);

    // What the background retry tries; it reports its own outcome.
    void setProbe(Probe probe) { m_probe = std::move(probe); }

    void reportReached();
    void reportUnreachable();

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
};

template <typename T>
QCoro::Task<T> StoreConnection::watch(QPointer<StoreConnection> connection, QCoro::Task<T> call) {
    try {
        T result = co_await call;
        if (connection)
            connection->reportReached();
        co_return result;
    } catch (const std::exception &error) {
        if (connection && isUnreachable(error))
            connection->reportUnreachable();
        throw;
    }
}

// The process-wide connection state of the store.
StoreConnection *storeConnectionProvider();

} // namespace dovrek
