#include "KeychainStore.h"

#include "core/config/Error.h"
#include "core/platform/OrderlyExit.h"

#include <QCoroSignal>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTimer>
#include <qt6keychain/keychain.h>

#ifndef Q_OS_WIN
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDBusVariant>
#include <QLibrary>
#endif

#include <memory>

namespace dovrek {

namespace {

struct DeleteLater {
    void operator()(QObject *o) const { o->deleteLater(); }
};

template <typename JobT>
std::unique_ptr<JobT, DeleteLater> makeJob(const QString &service, const QString &key) {
    std::unique_ptr<JobT, DeleteLater> job(new JobT(service));
    job->setAutoDelete(false);
    // A secret must never land in a plain settings file.
    job->setInsecureFallback(false);
    job->setKey(key);
    return job;
}

// Ends once, when the job finishes or the time is up, whichever comes first:
// a wait on a signal that fires at most once.
class JobWait : public QObject {
    Q_OBJECT
public:
    JobWait(QKeychain::Job *job, Millis timeout) {
        connect(job, &QKeychain::Job::finished, this, [this] { end(false); });
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, [this] { end(true); });
        m_timer.start(timeout);
    }
    bool timedOut() const { return m_timedOut; }

signals:
    void ended();

private:
    void end(bool timedOut) {
        if (m_ended)
            return;
        m_ended = true;
        m_timedOut = timedOut;
        m_timer.stop();
        emit ended();
    }

    QTimer m_timer;
    bool m_ended = false;
    bool m_timedOut = false;
};

// Starts the job once the caller is suspended, so that an immediate answer
// cannot be missed; false when it did not answer in time.
QCoro::Task<bool> run(QKeychain::Job *job, Millis timeout) {
    JobWait wait(job, timeout);
    QTimer::singleShot(0, job, [job] { job->start(); });
    co_await qCoro(&wait, &JobWait::ended);
    co_return !wait.timedOut();
}

QString describe(const char *action, const QString &key, const QKeychain::Job &job) {
    QString text = QStringLiteral("Secure store: cannot %1 \"%2\"").arg(QLatin1String(action), key);
    if (!job.errorString().isEmpty())
        text += QStringLiteral(": ") + job.errorString();
    return text;
}

Error noAnswer(const char *action, const QString &key, Millis timeout) {
    return Error(Error::Kind::Storage,
                 QStringLiteral("Secure store: cannot %1 \"%2\": no answer within %3 s")
                     .arg(QLatin1String(action), key, QString::number(timeout.count() / 1000.0)));
}

// Whether the Secret Service's default collection is locked; a service that
// cannot be asked counts as locked.
bool storeLocked() {
#ifdef Q_OS_WIN
    return false; // Credential Manager has no lock
#else
    QDBusInterface properties(QStringLiteral("org.freedesktop.secrets"),
                              QStringLiteral("/org/freedesktop/secrets/aliases/default"),
                              QStringLiteral("org.freedesktop.DBus.Properties"),
                              QDBusConnection::sessionBus());
    properties.setTimeout(2000);
    const QDBusReply<QDBusVariant> locked =
        properties.call(QStringLiteral("Get"), QStringLiteral("org.freedesktop.Secret.Collection"),
                        QStringLiteral("Locked"));
    return !locked.isValid() || locked.value().variant().toBool();
#endif
}

// libsecret, which QtKeychain uses, keeps one connection to the Secret
// Service per process, with an encryption session opened on the daemon that
// answered first. A daemon that ends takes that session with it, and every
// later call to a new daemon fails ("The session does not exist"). So when
// another daemon owns the service name, that connection is dropped and the
// next call opens a fresh one.
void dropStaleSecretService() {
#ifndef Q_OS_WIN
    static std::optional<QString> lastOwner;
    const QDBusReply<QString> owner = QDBusConnection::sessionBus().interface()->serviceOwner(
        QStringLiteral("org.freedesktop.secrets"));
    const QString current = owner.isValid() ? owner.value() : QString();
    const bool changed = lastOwner && *lastOwner != current;
    lastOwner = current;
    if (!changed)
        return;
    using Disconnect = void (*)();
    if (const auto disconnect = reinterpret_cast<Disconnect>(
            QLibrary::resolve(QStringLiteral("secret-1"), 0, "secret_service_disconnect")))
        disconnect();
#endif
}

} // namespace

KeychainStore::KeychainStore(QString service, QString markerKey, QString markerPath, Millis timeout)
    : m_service(std::move(service))
    , m_markerKey(std::move(markerKey))
    , m_markerPath(std::move(markerPath))
    , m_timeout(timeout) {}

QString KeychainStore::defaultMarkerPath() {
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) +
           QStringLiteral("/secrets-saved");
}

// Members are copied before the wait: nothing of this object is touched after it.
QCoro::Task<std::optional<QString>> KeychainStore::read(QString key) {
    const QString markerPath = m_markerPath;
    const bool markerKey = key == m_markerKey;
    const Millis timeout = m_timeout;
    dropStaleSecretService();
    auto job = makeJob<QKeychain::ReadPasswordJob>(m_service, key);
    if (!co_await run(job.get(), timeout))
        throw noAnswer("read", key, timeout);
    switch (job->error()) {
    case QKeychain::NoError:
        co_return job->textData();
    case QKeychain::EntryNotFound:
        if (QFileInfo::exists(markerPath)) {
            if (storeLocked())
                throw Error(Error::Kind::Storage,
                            QStringLiteral("Secure store: cannot read \"%1\": the store is locked")
                                .arg(key));
            if (markerKey)
                QFile::remove(markerPath);
        }
        co_return std::nullopt;
    default:
        throw Error(Error::Kind::Storage, describe("read", key, *job));
    }
}

QCoro::Task<void> KeychainStore::write(QString key, QString value) {
    const OrderlyExit::PendingWrite pending;
    const QString markerPath = m_markerPath;
    const bool markerKey = key == m_markerKey;
    const Millis timeout = m_timeout;
    dropStaleSecretService();
    auto job = makeJob<QKeychain::WritePasswordJob>(m_service, key);
    job->setTextData(value);
    if (!co_await run(job.get(), timeout))
        throw noAnswer("write", key, timeout);
    if (job->error() != QKeychain::NoError)
        throw Error(Error::Kind::Storage, describe("write", key, *job));
    if (markerKey && QDir().mkpath(QFileInfo(markerPath).absolutePath())) {
        QFile marker(markerPath);
        marker.open(QIODevice::WriteOnly);
    }
}

QCoro::Task<void> KeychainStore::remove(QString key) {
    const OrderlyExit::PendingWrite pending;
    const QString markerPath = m_markerPath;
    const bool markerKey = key == m_markerKey;
    const Millis timeout = m_timeout;
    dropStaleSecretService();
    auto job = makeJob<QKeychain::DeletePasswordJob>(m_service, key);
    if (!co_await run(job.get(), timeout))
        throw noAnswer("delete", key, timeout);
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
        throw Error(Error::Kind::Storage, describe("delete", key, *job));
    if (markerKey)
        QFile::remove(markerPath);
}

} // namespace dovrek

#include "KeychainStore.moc"
