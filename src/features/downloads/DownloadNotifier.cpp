#include "DownloadNotifier.h"

#include "core/api/CancelToken.h"
#include "core/async/Detach.h"
#include "core/config/Error.h"
#include "features/downloads/DownloadManager.h"
#include "shared/providers/StoreConnection.h"

#include <QLoggingCategory>

namespace dovrek {

namespace {
Q_LOGGING_CATEGORY(lcInstall, "dovrek.install")
} // namespace

// Passes an empty runner, which run tests for: with none set, the work goes to the manager.
DownloadNotifier::DownloadNotifier(DownloadManager *manager, QObject *parent)
    : DownloadNotifier(manager, {}, parent) {}

DownloadNotifier::DownloadNotifier(DownloadManager *manager, Runner runner, QObject *parent)
    : QObject(parent)
    , m_manager(manager)
    , m_runner(std::move(runner)) {}

void DownloadNotifier::setConnection(StoreConnection *connection) {
    if (m_connection)
        disconnect(m_connection, nullptr, this, nullptr);
    m_connection = connection;
    if (!m_connection)
        return;
    connect(m_connection, &StoreConnection::backOnline, this, [this] {
        const QList<InstallRequest> waiting = m_waitingForNetwork.values();
        m_waitingForNetwork.clear();
        for (const InstallRequest &request : waiting)
            if (!joins(request.appId))
                detach(runForView(request), "install resumed");
    });
}

// The new state is stored before the signal goes out, so a slot that calls state() sees the same
// value it was sent. There is no comparison with the old state, so equal states are announced too.
void DownloadNotifier::setState(DownloadState state) {
    m_state = std::move(state);
    emit stateChanged(m_state);
}

QCoro::Task<> DownloadNotifier::install(InstallRequest request) {
    const QString appId = request.appId;
    if (m_jobs.contains(appId))
        throw Error(Error::Kind::Validation,
                    QStringLiteral("%1 is already being installed").arg(request.appName));

    auto *job = new DownloadJob(appId, std::make_shared<CancelToken>(), this);
    m_jobs.insert(appId, job);
    m_list.add(appId, request.appName);
    emit jobsChanged();
    emit activeCountChanged();

    // Every change starts from the current map, so parallel installs keep
    // each other's entries.
    const auto onProgress = [this, appId, job](const DownloadProgress &progress) {
        job->update(progress);
        setState(m_state.withEntry(appId, progress));
    };
    std::exception_ptr failure;
    try {
        if (request.isUpdate) {
            // The installer is checked against what the store offers now.
            onProgress(DownloadProgress::at(InstallPhase::Fetching, 0.0));
            DownloadManager::StoreRecord record;
            if (m_lookup)
                record = co_await m_lookup(appId, request.slug);
            else
                record = co_await m_manager->currentRecord(appId, request.slug);
            request.expectedChecksum = record.checksumSha256;
            if (!request.checksumToVerify())
                qCInfo(lcInstall, "The store gives no SHA-256 for %s: its update is not verified",
                       qUtf8Printable(request.slug));
            if (record.version && !record.version->isEmpty())
                request.version = *record.version;
        }
        if (m_runner)
            co_await m_runner(request, onProgress, job->cancelToken());
        else
            co_await m_manager->downloadAndInstall(request, onProgress, job->cancelToken());
    } catch (...) {
        failure = std::current_exception();
    }

    if (failure && m_connection) {
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception &e) {
            // Out of reach for good: paused until the backend answers.
            if (StoreConnection::isUnreachable(e)) {
                m_waitingForNetwork.insert(appId, request);
                m_connection->reportUnreachable();
            }
        }
    }
    if (failure)
        job->fail();
    m_jobs.remove(appId);
    job->deleteLater();
    leaveListIfIdle(appId);
    emit jobsChanged();
    setState(m_state.withoutEntry(appId));
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<> DownloadNotifier::update(InstallRequest request) {
    request.isUpdate = true;
    co_await install(std::move(request));
}

bool DownloadNotifier::joins(const QString &appId) const {
    return m_jobs.contains(appId);
}

void DownloadNotifier::leaveListIfIdle(const QString &appId) {
    if (joins(appId))
        return;
    m_list.remove(appId);
    emit activeCountChanged();
}

void DownloadNotifier::startInstall(const InstallRequest &request) {
    if (joins(request.appId))
        return;
    detach(runForView(request), "install");
}

void DownloadNotifier::startUpdate(const InstallRequest &request) {
    if (joins(request.appId))
        return;
    InstallRequest update = request;
    update.isUpdate = true;
    detach(runForView(std::move(update)), "update install");
}

QCoro::Task<> DownloadNotifier::runForView(InstallRequest request) {
    try {
        co_await install(request);
        emit installFinished(request.appId, request.appName);
    } catch (const Error &e) {
        emit installFailed(request.appId, request.appName, e.kindName(), e.message());
    } catch (const std::exception &e) {
        emit installFailed(request.appId, request.appName, QStringLiteral("Error"),
                           QString::fromLocal8Bit(e.what()));
    }
}

void DownloadNotifier::startUpdates(const QList<InstallRequest> &requests) {
    for (const InstallRequest &request : requests)
        if (!request.appId.isEmpty())
            startUpdate(request);
}

bool DownloadNotifier::cancel(const QString &appId) {
    // One paused for the network stays paused.
    m_waitingForNetwork.remove(appId);
    DownloadJob *job = m_jobs.value(appId);
    return job && job->cancel();
}

void DownloadNotifier::cancelAll() {
    for (const QString &appId : m_list.appIds())
        cancel(appId);
}

DownloadJob *DownloadNotifier::job(const QString &appId) const {
    return m_jobs.value(appId);
}

QVariantMap DownloadNotifier::jobs() const {
    // The map is a snapshot, so views must read it again after jobsChanged.
    QVariantMap out;
    for (auto it = m_jobs.cbegin(); it != m_jobs.cend(); ++it)
        out.insert(it.key(), QVariant::fromValue(it.value()));
    return out;
}

} // namespace dovrek
