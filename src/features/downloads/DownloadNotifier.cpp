#include "DownloadNotifier.h"

#include "core/api/CancelToken.h"
#include "core/config/Error.h"
#include "features/downloads/DownloadManager.h"

namespace dovrek {

DownloadNotifier::DownloadNotifier(DownloadManager *manager, QObject *parent)
    : QObject(parent)
    , m_manager(manager) {}

void DownloadNotifier::setState(DownloadState state) {
    m_state = std::move(state);
    emit stateChanged(m_state);
}

QCoro::Task<> DownloadNotifier::install(QString appId, QString appName, QString slug,
                                        QString licenseKey, QString version,
                                        std::optional<QString> expectedChecksum) {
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
        co_await m_manager->downloadAndInstall(appId, appName, slug, expectedChecksum, licenseKey,
                                               onProgress, version, job->cancelToken());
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
    runForView(appId, appName, slug, licenseKey, version,
               expectedChecksum.isEmpty() ? std::nullopt : std::optional(expectedChecksum));
}

QCoro::Task<> DownloadNotifier::runForView(QString appId, QString appName, QString slug,
                                           QString licenseKey, QString version,
                                           std::optional<QString> expectedChecksum) {
    try {
        co_await install(appId, appName, slug, licenseKey, version, expectedChecksum);
        emit installFinished(appId);
    } catch (const Error &e) {
        emit installFailed(appId, e.kindName(), e.message());
    } catch (const std::exception &e) {
        emit installFailed(appId, QStringLiteral("Error"), QString::fromLocal8Bit(e.what()));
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
