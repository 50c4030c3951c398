#include "DownloadNotifier.h"

#include "core/api/CancelToken.h"
#include "core/async/Detach.h"
#include "core/config/Error.h"
#include "features/downloads/DownloadManager.h"

#include <QLoggingCategory>

namespace dovrek {

namespace {
Q_LOGGING_CATEGORY(lcInstall, "dovrek.install")
} // namespace

DownloadNotifier::DownloadNotifier(DownloadManager *manager, QObject *parent)
    : DownloadNotifier(manager, {}, parent) {}

DownloadNotifier::DownloadNotifier(DownloadManager *manager, Runner runner, QObject *parent)
    : QObject(parent)
    , m_manager(manager)
    , m_runner(std::move(runner)) {}

void DownloadNotifier::setState(DownloadState state) {
    m_state = std::move(state);
    emit stateChanged(m_state);
}

QCoro::Task<> DownloadNotifier::install(QString appId, QString appName, QString slug,
                                        QString licenseKey, QString version,
                                        std::optional<QString> expectedChecksum) {
    co_await run(appId, appName, slug, licenseKey, version, expectedChecksum, false);
}

QCoro::Task<> DownloadNotifier::update(QString appId, QString appName, QString slug,
                                       QString licenseKey, QString version) {
    co_await run(appId, appName, slug, licenseKey, version, std::nullopt, true);
}

QCoro::Task<> DownloadNotifier::run(QString appId, QString appName, QString slug,
                                    QString licenseKey, QString version,
                                    std::optional<QString> expectedChecksum, bool lookUp) {
    if (m_jobs.contains(appId))
        throw Error(Error::Kind::Validation,
                    QStringLiteral("%1 is already being installed").arg(appName));

    auto *job = new DownloadJob(appId, std::make_shared<CancelToken>(), this);
    m_jobs.insert(appId, job);
    emit jobsChanged();

    // Every change starts from the current map, so parallel installs keep
    // each other's entries.
    const auto onProgress = [this, appId, job](const DownloadProgress &progress) {
        job->update(progress);
        setState(m_state.withEntry(appId, progress));
    };
    std::exception_ptr failure;
    try {
        if (lookUp) {
            // The installer is checked against what the store offers now.
            onProgress(DownloadProgress{0.0, QStringLiteral("Fetching download URL...")});
            DownloadManager::StoreRecord record;
            if (m_lookup)
                record = co_await m_lookup(appId, slug);
            else
                record = co_await m_manager->currentRecord(appId, slug);
            expectedChecksum = record.checksumSha256;
            if (!expectedChecksum || expectedChecksum->isEmpty())
                qCInfo(lcInstall, "The store gives no SHA-256 for %s: its update is not verified",
                       qUtf8Printable(slug));
            if (record.version && !record.version->isEmpty())
                version = *record.version;
        }
        if (m_runner)
            co_await m_runner(appId, appName, slug, expectedChecksum, licenseKey, onProgress,
                              version, job->cancelToken());
        else
            co_await m_manager->downloadAndInstall(appId, appName, slug, expectedChecksum,
                                                   licenseKey, onProgress, version,
                                                   job->cancelToken());
    } catch (...) {
        failure = std::current_exception();
    }

    m_jobs.remove(appId);
    job->deleteLater();
    emit jobsChanged();
    setState(m_state.withoutEntry(appId));
    if (failure)
        std::rethrow_exception(failure);
}

void DownloadNotifier::startInstall(const QString &appId, const QString &appName,
                                    const QString &slug, const QString &licenseKey,
                                    const QString &version, const QString &expectedChecksum) {
    detach(runForView(appId, appName, slug, licenseKey, version,
                      expectedChecksum.isEmpty() ? std::nullopt : std::optional(expectedChecksum),
                      false),
           "install");
}

void DownloadNotifier::startUpdate(const QString &appId, const QString &appName,
                                   const QString &slug, const QString &licenseKey,
                                   const QString &version) {
    detach(runForView(appId, appName, slug, licenseKey, version, std::nullopt, true),
           "update install");
}

QCoro::Task<> DownloadNotifier::runForView(QString appId, QString appName, QString slug,
                                           QString licenseKey, QString version,
                                           std::optional<QString> expectedChecksum, bool lookUp) {
    try {
        co_await run(appId, appName, slug, licenseKey, version, expectedChecksum, lookUp);
        emit installFinished(appId, appName);
    } catch (const Error &e) {
        emit installFailed(appId, appName, e.kindName(), e.message());
    } catch (const std::exception &e) {
        emit installFailed(appId, appName, QStringLiteral("Error"),
                           QString::fromLocal8Bit(e.what()));
    }
}

void DownloadNotifier::installInTurn(const QVariantList &installs) {
    QVariantList fresh;
    for (const QVariant &entry : installs) {
        const QString appId = entry.toMap().value(QStringLiteral("appId")).toString();
        if (appId.isEmpty() || m_jobs.contains(appId) || m_queued.contains(appId))
            continue;
        m_queued.append(appId);
        fresh.append(entry);
    }
    if (fresh.isEmpty())
        return;
    emit queueChanged();
    detach(runQueue(fresh), "install queue");
}

QCoro::Task<> DownloadNotifier::runQueue(QVariantList installs) {
    for (const QVariant &entry : installs) {
        const QVariantMap m = entry.toMap();
        const QString appId = m.value(QStringLiteral("appId")).toString();
        m_queued.removeOne(appId);
        emit queueChanged();
        // Started elsewhere while it waited: that install stands for it.
        if (m_jobs.contains(appId))
            continue;
        // Locals, not temporaries in the co_await expression (g++ 12).
        const QString checksum = m.value(QStringLiteral("expectedChecksum")).toString();
        const QString appName = m.value(QStringLiteral("appName")).toString();
        const QString slug = m.value(QStringLiteral("slug")).toString();
        const QString licenseKey = m.value(QStringLiteral("licenseKey")).toString();
        const QString version = m.value(QStringLiteral("version")).toString();
        const bool update = m.value(QStringLiteral("update")).toBool();
        const std::optional<QString> expected =
            checksum.isEmpty() ? std::nullopt : std::optional(checksum);
        co_await runForView(appId, appName, slug, licenseKey, version, expected, update);
    }
}

bool DownloadNotifier::cancel(const QString &appId) {
    DownloadJob *job = m_jobs.value(appId);
    return job && job->cancel();
}

DownloadJob *DownloadNotifier::job(const QString &appId) const {
    return m_jobs.value(appId);
}

QVariantMap DownloadNotifier::jobs() const {
    QVariantMap out;
    for (auto it = m_jobs.cbegin(); it != m_jobs.cend(); ++it)
        out.insert(it.key(), QVariant::fromValue(it.value()));
    return out;
}

} // namespace dovrek
