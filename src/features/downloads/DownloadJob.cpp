/*
 * Tracks one install's progress and limits how often listeners hear of it. update() stores every
 * report in m_progress but copies it to m_shown and signals only when due; pause and cancel
 * requests go through the shared token.
 */
#include "DownloadJob.h"

#include "core/api/CancelToken.h"

namespace dovrek {

namespace {

constexpr double kProgressStep = 0.001;
constexpr qint64 kRefreshMs = 250;

} // namespace

DownloadJob::DownloadJob(QString appId, std::shared_ptr<CancelToken> cancel, QObject *parent)
    : QObject(parent)
    , m_appId(std::move(appId))
    , m_cancel(std::move(cancel))
    // Every install begins by asking the store where its installer is.
    , m_progress(DownloadProgress::at(InstallPhase::Fetching, 0.0)) {
    m_sinceShown.start();
}

bool DownloadJob::cancellable() const {
    return m_progress.progress < kInstallerStart && !m_cancel->isCancelled();
}

void DownloadJob::update(const DownloadProgress &progress) {
    m_progress = progress;
    // Phase and status changes go out at once. Within them, 0.5000 to 0.5004 waits until 250 ms
    // have passed since the last signal, while 0.5000 to 0.5020 does not. No timer runs here: a
    // held-back value needs a later call.
    const bool due = progress.phase != m_shown.phase || progress.status != m_shown.status ||
                     qAbs(progress.progress - m_shown.progress) >= kProgressStep ||
                     m_sinceShown.elapsed() >= kRefreshMs;
    if (!due)
        return;
    m_shown = progress;
    m_sinceShown.restart();
    emit changed();
}

void DownloadJob::fail() {
    // Skips the throttle and keeps the fraction reached.
    m_progress.phase = InstallPhase::Failed;
    m_progress.status.clear();
    m_shown = m_progress;
    m_sinceShown.restart();
    emit changed();
}

bool DownloadJob::pausable() const {
    return m_progress.phase == InstallPhase::Downloading && cancellable();
}

bool DownloadJob::pause() {
    if (!pausable())
        return false;
    m_paused = true;
    m_cancel->pause();
    emit changed();
    return true;
}

bool DownloadJob::cancel() {
    if (!cancellable())
        return false;
    m_cancel->cancel();
    // Signalled here because cancellable() and pausable() also depend on the token, which update()
    // does not compare.
    emit changed();
    return true;
}

} // namespace dovrek
