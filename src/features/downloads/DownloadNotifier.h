#pragma once

#include "features/downloads/DownloadJob.h"
#include "features/downloads/DownloadManager.h"
#include "features/downloads/DownloadState.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

namespace dovrek {

class CancelToken;

// Keeps the progress of every install under way in one shared DownloadState,
// keyed by application id, so every screen that shows an application shows
// the same progress. Each running install is also one DownloadJob object for
// views to bind to (`jobs` maps application ids to them).
class DownloadNotifier : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariantMap jobs READ jobs NOTIFY jobsChanged)

public:
    // What runs one install: DownloadManager::downloadAndInstall by default;
    // views' tests put a scripted one here.
    using Runner = std::function<QCoro::Task<>(
        QString appId, QString appName, QString slug, std::optional<QString> expectedChecksum,
        QString licenseKey, std::function<void(const DownloadProgress &)> onProgress,
        QString version, std::shared_ptr<CancelToken> cancel)>;

    // What an update asks of the store first: DownloadManager::currentRecord
    // by default.
    using RecordLookup =
        std::function<QCoro::Task<DownloadManager::StoreRecord>(QString appId, QString slug)>;

    explicit DownloadNotifier(DownloadManager *manager, QObject *parent = nullptr);
    DownloadNotifier(DownloadManager *manager, Runner runner, QObject *parent = nullptr);
    void setRecordLookup(RecordLookup lookup) { m_lookup = std::move(lookup); }

    const DownloadState &state() const { return m_state; }
    DownloadManager *manager() const { return m_manager; }

    // Runs the install while keeping the application's entry up to date; the
    // entry leaves the state when the install ends, however it ends. A
    // failure reaches the caller unchanged. A second install of an
    // application whose install is still running is refused (kind Validation):
    // both would write the same installer file.
    QCoro::Task<> install(QString appId, QString appName, QString slug, QString licenseKey,
                          QString version, std::optional<QString> expectedChecksum = {});

    // An update of an installed application: reads the store's current
    // record first and verifies the installer by its SHA-256 when the record
    // has one (without one the update runs unverified, as the store offers
    // it, and says so in the log). The record's version, when it has one, is
    // the one registered: it names the installer downloaded now.
    QCoro::Task<> update(QString appId, QString appName, QString slug, QString licenseKey,
                         QString version);

    // For views, which cannot await: starts install() and reports its end
    // through installFinished or installFailed. An empty checksum means none.
    Q_INVOKABLE void startInstall(const QString &appId, const QString &appName, const QString &slug,
                                  const QString &licenseKey, const QString &version,
                                  const QString &expectedChecksum = {});
    // The same for update().
    Q_INVOKABLE void startUpdate(const QString &appId, const QString &appName, const QString &slug,
                                 const QString &licenseKey, const QString &version);

    // Calls off the install of `appId` if it can still be called off.
    Q_INVOKABLE bool cancel(const QString &appId);
    // Installs the given applications one after another; a failure moves on
    // to the next. Each entry is a map with the keys of startInstall's
    // arguments, and "update": true for an update (see update()).
    // Applications already queued or running are left out.
    Q_INVOKABLE void installInTurn(const QVariantList &installs);
    Q_INVOKABLE bool isQueued(const QString &appId) const { return m_queued.contains(appId); }
    Q_INVOKABLE dovrek::DownloadJob *job(const QString &appId) const;
    QVariantMap jobs() const;

Q_SIGNALS:
    // Every change of the state: each report of every install, and each end.
    void stateChanged(const dovrek::DownloadState &state);
    // An install started or ended.
    void jobsChanged();
    void installFinished(const QString &appId, const QString &appName);
    void installFailed(const QString &appId, const QString &appName, const QString &kindName,
                       const QString &message);
    void queueChanged();

private:
    // Both install() and update(): with `lookUp`, the digest and version come
    // from the store's current record.
    QCoro::Task<> run(QString appId, QString appName, QString slug, QString licenseKey,
                      QString version, std::optional<QString> expectedChecksum, bool lookUp);
    QCoro::Task<> runForView(QString appId, QString appName, QString slug, QString licenseKey,
                             QString version, std::optional<QString> expectedChecksum, bool lookUp);
    QCoro::Task<> runQueue(QVariantList installs);
    void setState(DownloadState state);

    DownloadManager *m_manager;
    Runner m_runner;
    RecordLookup m_lookup;
    QList<QString> m_queued;
    DownloadState m_state;
    QHash<QString, DownloadJob *> m_jobs;
};

} // namespace dovrek
