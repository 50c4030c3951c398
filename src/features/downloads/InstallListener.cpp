/*
 * Keeps a view bound to whichever job currently runs for its application id. A new id, or the
 * notifier's word that some install started or ended, leads to a fresh lookup of the job; its
 * change signal is then passed on as the listener's own. The getters read straight from the job
 * and fall back to idle values without one.
 */
#include "InstallListener.h"

#include "features/downloads/DownloadJob.h"
#include "features/downloads/DownloadNotifier.h"
#include "features/downloads/DownloadProviders.h"

namespace dovrek {

InstallListener::InstallListener(QObject *parent)
    : QObject(parent) {}

InstallListener::InstallListener(DownloadNotifier *downloads, QObject *parent)
    : QObject(parent) {
    attach(downloads);
}

void InstallListener::attach(DownloadNotifier *downloads) {
    m_downloads = downloads;
    connect(m_downloads, &DownloadNotifier::jobsChanged, this, &InstallListener::follow);
}

void InstallListener::setAppId(const QString &appId) {
    if (appId == m_appId)
        return;
    m_appId = appId;
    // The process's notifier is used only if none was given at construction, and it is attached
    // once; later ids reuse it.
    if (!m_downloads && !m_appId.isEmpty())
        attach(downloadNotifierProvider());
    emit appIdChanged();
    follow();
}

// Runs for every application's start and end, so an unchanged job returns early. The old job is
// disconnected first, or its reports would still reach this view.
void InstallListener::follow() {
    DownloadJob *job = m_downloads && !m_appId.isEmpty() ? m_downloads->job(m_appId) : nullptr;
    if (job == m_job)
        return;
    if (m_job)
        disconnect(m_job, nullptr, this, nullptr);
    m_job = job;
    if (m_job)
        connect(m_job, &DownloadJob::changed, this, &InstallListener::progressChanged);
    emit jobChanged();
    emit progressChanged();
}

InstallPhase::Phase InstallListener::phase() const {
    return m_job ? m_job->phase() : InstallPhase::Idle;
}

double InstallListener::progress() const {
    return m_job ? m_job->progress() : 0.0;
}

qint64 InstallListener::receivedBytes() const {
    return m_job ? m_job->receivedBytes() : -1;
}

double InstallListener::bytesPerSecond() const {
    return m_job ? m_job->bytesPerSecond() : 0.0;
}

double InstallListener::secondsLeft() const {
    return m_job ? m_job->secondsLeft() : -1.0;
}

bool InstallListener::cancellable() const {
    return m_job && m_job->cancellable();
}

bool InstallListener::pausable() const {
    return m_job && m_job->pausable();
}

bool InstallListener::pause() {
    return m_job && m_job->pause();
}

// A cancellable job implies a notifier, since follow() finds jobs only through one.
bool InstallListener::cancel() {
    return cancellable() && m_downloads->cancel(m_appId);
}

} // namespace dovrek
