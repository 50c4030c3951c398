#pragma once

#include "features/downloads/DownloadProgress.h"

#include <QElapsedTimer>
#include <QObject>

#include <memory>

namespace dovrek {

class CancelToken;

// One install under way, as the screens bind to it (through
// InstallListener): its phase, progress, the bytes received, transfer speed
// and time left, and a cancel action while the install can still be called
// off (until its installer starts). The values follow the install's reports;
// change signals are paced for views (at most one per thousandth of progress
// or a quarter second, and on every new step text).
class DownloadJob : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString appId READ appId CONSTANT)
    Q_PROPERTY(dovrek::InstallPhase::Phase phase READ phase NOTIFY changed)
    Q_PROPERTY(double progress READ progress NOTIFY changed)
    Q_PROPERTY(qint64 receivedBytes READ receivedBytes NOTIFY changed)
    Q_PROPERTY(double bytesPerSecond READ bytesPerSecond NOTIFY changed)
    Q_PROPERTY(double secondsLeft READ secondsLeft NOTIFY changed)
    Q_PROPERTY(bool cancellable READ cancellable NOTIFY changed)
    Q_PROPERTY(bool pausable READ pausable NOTIFY changed)

public:
    // The progress at which the installer starts ("Installing...").
    static constexpr double kInstallerStart = 0.82;

    DownloadJob(QString appId, std::shared_ptr<CancelToken> cancel, QObject *parent = nullptr);

    QString appId() const { return m_appId; }
    const DownloadProgress &current() const { return m_progress; }
    InstallPhase::Phase phase() const { return m_progress.phase; }
    double progress() const { return m_progress.progress; }
    qint64 receivedBytes() const { return m_progress.receivedBytes; }
    double bytesPerSecond() const { return m_progress.bytesPerSecond; }
    double secondsLeft() const { return m_progress.secondsLeft; }
    bool cancellable() const;
    // While the installer downloads: pause() stops it and keeps its bytes.
    bool pausable() const;
    bool paused() const { return m_paused; }
    const std::shared_ptr<CancelToken> &cancelToken() const { return m_cancel; }

    void update(const DownloadProgress &progress);
    // The install has failed: the last report before the job goes away.
    void fail();

    // Calls the install off; false when it is too late (the installer runs).
    Q_INVOKABLE bool cancel();
    // Stops the download, holding no connection, and keeps what came and
    // its record, so the download goes on from there later ("Үргэлжлүүлэх",
    // also after a restart). The install ends as cancelled.
    Q_INVOKABLE bool pause();

Q_SIGNALS:
    void changed();

private:
    QString m_appId;
    std::shared_ptr<CancelToken> m_cancel;
    DownloadProgress m_progress;
    bool m_paused = false;
    DownloadProgress m_shown; // the values at the last change signal
    QElapsedTimer m_sinceShown;
};

} // namespace dovrek
