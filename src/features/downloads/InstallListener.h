#pragma once

#include "features/downloads/InstallPhase.h"

#include <QObject>
#include <QPointer>
#include <QString>

namespace dovrek {

class DownloadJob;
class DownloadNotifier;

// Follows the install of one application for a view (QML type
// `InstallListener { appId: app.id }`): whichever job runs for that id, its
// phase and progress. When the job ends the listener goes back to idle; a later install of the same
// id is followed again.
class InstallListener : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString appId READ appId WRITE setAppId NOTIFY appIdChanged)
    // The running install, or null.
    Q_PROPERTY(dovrek::DownloadJob *job READ job NOTIFY jobChanged)
    // A job runs (or waits for its turn): the install buttons hide.
    Q_PROPERTY(bool active READ active NOTIFY jobChanged)
    Q_PROPERTY(dovrek::InstallPhase::Phase phase READ phase NOTIFY progressChanged)
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(qint64 receivedBytes READ receivedBytes NOTIFY progressChanged)
    Q_PROPERTY(double bytesPerSecond READ bytesPerSecond NOTIFY progressChanged)
    Q_PROPERTY(double secondsLeft READ secondsLeft NOTIFY progressChanged)
    Q_PROPERTY(bool cancellable READ cancellable NOTIFY progressChanged)
    Q_PROPERTY(bool pausable READ pausable NOTIFY progressChanged)

public:
    // Over the process's DownloadNotifier, read when the id is first set.
    explicit InstallListener(QObject *parent = nullptr);
    InstallListener(DownloadNotifier *downloads, QObject *parent = nullptr);

    QString appId() const { return m_appId; }
    void setAppId(const QString &appId);
    DownloadJob *job() const { return m_job; }
    bool active() const { return m_job; }
    InstallPhase::Phase phase() const;
    double progress() const;
    qint64 receivedBytes() const;
    double bytesPerSecond() const;
    double secondsLeft() const;
    bool cancellable() const;
    bool pausable() const;

    // Calls the install off, also while it waits for its turn; false when
    // there is none or it is too late.
    Q_INVOKABLE bool cancel();
    // "Түр зогсоох": see DownloadJob::pause.
    Q_INVOKABLE bool pause();

Q_SIGNALS:
    void appIdChanged();
    void jobChanged();
    void progressChanged();

private:
    void attach(DownloadNotifier *downloads);
    void follow();

    DownloadNotifier *m_downloads = nullptr;
    QString m_appId;
    QPointer<DownloadJob> m_job;
};

} // namespace dovrek
