#include "StoreConnection.h"

#include "core/api/HttpError.h"
#include "core/async/Detach.h"
#include "core/config/Config.h"
#include "core/config/Error.h"
#include "shared/providers/ProcessCell.h"

#include <QCoroTimer>
#include <QPointer>

namespace dovrek {

const QString StoreConnection::kNeedsConnection = QStringLiteral("Интернэт холболт шаардлагатай");

StoreConnection::StoreConnection(QObject *parent)
    : QObject(parent) {}

StoreConnection::~StoreConnection() = default;

StoreConnection *storeConnectionProvider() {
    return ProcessCell<StoreConnection>::read(
        [] { return new StoreConnection(QCoreApplication::instance()); });
}

StoreConnection *StoreConnection::create(QQmlEngine *, QJSEngine *) {
    return exposeToQml(storeConnectionProvider());
}

bool StoreConnection::isUnreachable(const std::exception &error) {
    if (const auto *http = dynamic_cast<const HttpError *>(&error))
        return http->status() >= 500;
    if (const auto *failure = dynamic_cast<const Error *>(&error))
        return failure->kind() == Error::Kind::Connection ||
               failure->kind() == Error::Kind::Timeout;
    return false;
}

QString StoreConnection::notice() const {
    return m_offline ? noticeFor(m_since, QDateTime::currentDateTime()) : QString();
}

QString StoreConnection::noticeFor(const QDateTime &since, const QDateTime &now) {
    const QString format =
        since.date() == now.date() ? QStringLiteral("HH:mm") : QStringLiteral("yyyy-MM-dd HH:mm");
    return QStringLiteral("Дэлгүүр офлайн байна (%1 цагаас хойш). Хадгалсан мэдээллийг "
                          "харуулж байна.")
        .arg(since.toString(format));
}

void StoreConnection::reportReached() {
    if (!m_offline)
        return;
    m_offline = false;
    ++m_generation; // ends the retry loop
    emit changed();
    emit backOnline();
}

void StoreConnection::reportUnreachable() {
    if (m_offline)
        return;
    m_offline = true;
    m_since = QDateTime::currentDateTime();
    emit changed();
    detach(retry(++m_generation), "store reconnect");
}

QCoro::Task<> StoreConnection::retry(quint64 generation) {
    QPointer<StoreConnection> self(this);
    const Timings &timings = Config::instance().timings;
    Millis pause = timings.offlineRetryFirst;
    for (;;) {
        co_await QCoro::sleepFor(pause);
        if (!self || self->m_generation != generation)
            co_return;
        pause = std::min(pause * 2, timings.offlineRetryMax);
        if (!self->m_probe)
            continue;
        const Probe probe = self->m_probe;
        try {
            co_await probe();
        } catch (const std::exception &) {
            // Still out of reach: the next try comes after a longer pause.
        }
        if (!self || self->m_generation != generation)
            co_return;
    }
}

} // namespace dovrek
