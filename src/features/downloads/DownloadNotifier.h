#pragma once

#include "features/downloads/DownloadJob.h"
#include "features/downloads/DownloadListModel.h"
#include "features/downloads/DownloadManager.h"
#include "features/downloads/DownloadState.h"
#include "shared/providers/InstallRequest.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QVariantMap>

#include <functional>
#include <memory>

namespace dovrek {

class CancelToken;
class StoreConnection;

// Keeps the progress of every install under way in one shared DownloadState,
// keyed by application id, so every screen that shows an application shows
// the same progress. Each running install is also one DownloadJob object for
// views to bind to (`jobs` maps application ids to them).
class DownloadNotifier : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariantMap jobs READ jobs NOTIFY jobsChanged)
    // Every install under way or waiting, in the order started (the
    // "Таталтууд" view), and how many there are (the title bar's indicator).
    Q_PROPERTY(dovrek::DownloadListModel *list READ list CONSTANT)
    Q_PROPERTY(int activeCount READ activeCount NOTIFY activeCountChanged)

public:
    // What runs one install: DownloadManager::downloadAndInstall by default;
    // views' tests put a scripted one here.
    using Runner = std::function<QCoro::Task<>(InstallRequest request,
                                               DownloadManager::ProgressCallback onProgress,
                                               std::shared_ptr<CancelToken> cancel)>;

    // What an update asks of the store first: DownloadManager::currentRecord
    // by default.
    using RecordLookup =
        std::function<QCoro::Task<DownloadManager::StoreRecord>(QString appId, QString slug)>;

    explicit DownloadNotifier(DownloadManager *manager, QObject *parent = nullptr);
    DownloadNotifier(DownloadManager *manager, Runner runner, QObject *parent = nullptr);
    void setRecordLookup(RecordLookup lookup) { m_lookup = std::move(lookup); }
    // An install cut off because the backend is out of reach (after the
    // download's own tries) is paused: its bytes are kept, `connection` is
    // told, and the install goes on from where it stopped once the backend
    // answers again (StoreConnection::backOnline). None: such an install
    // just fails.
    void setConnection(StoreConnection *connection);

    const DownloadState &state() const { return m_state; }
    DownloadManager *manager() const { return m_manager; }

    // Runs the install while keeping the application's entry up to date; the
    // entry leaves the state when the install ends, however it ends. A
    // failure reaches the caller unchanged. A second install of an
    // application whose install is still running is refused (kind Validation):
    // both would write the same installer file.
    //
    // A request marked as an update reads the store's current record first
    // and verifies the installer by its SHA-256 when the record has one
    // (without one the update runs unverified, as the store offers it, and
    // says so in the log). The record's version, when it has one, is the one
    // registered: it names the installer downloaded now.
    QCoro::Task<> install(InstallRequest request);
    // install() of the request as an update.
    QCoro::Task<> update(InstallRequest request);

    // For views, which cannot await: starts install() or update() and
    // reports its end through installFinished or installFailed. An
    // application already installing or waiting joins that install: nothing
    // new starts.
    Q_INVOKABLE void startInstall(const dovrek::InstallRequest &request);
    Q_INVOKABLE void startUpdate(const dovrek::InstallRequest &request);

    // Calls off the install of `appId` if it can still be called off, or
    // takes it out of the line it waits in.
    Q_INVOKABLE bool cancel(const QString &appId);
    // cancel() of every install under way or waiting ("Бүгдийг болих").
    Q_INVOKABLE void cancelAll();
    // startUpdate() of each request at once ("Бүгдийг шинэчлэх"): their
    // downloads run ahead a few at a time and their installers one at a
    // time (DownloadManager), so each waits for the installer only once its
    // file is in. A failure leaves the others running; applications already
    // installing are left out.
    void startUpdates(const QList<InstallRequest> &requests);
    // The running install of `appId`, if any; views follow it through an
    // InstallListener.
    DownloadJob *job(const QString &appId) const;
    QVariantMap jobs() const;
    DownloadListModel *list() { return &m_list; }
    int activeCount() const { return m_list.rowCount(); }

Q_SIGNALS:
    // Every change of the state: each report of every install, and each end.
    void stateChanged(const dovrek::DownloadState &state);
    // An install started or ended.
    void jobsChanged();
    void installFinished(const QString &appId, const QString &appName);
    void installFailed(const QString &appId, const QString &appName, const QString &kindName,
                       const QString &message);
    void activeCountChanged();

private:
    QCoro::Task<> runForView(InstallRequest request);
    void setState(DownloadState state);
    bool joins(const QString &appId) const;
    // The application leaves the list once it no longer runs.
    void leaveListIfIdle(const QString &appId);

    DownloadManager *m_manager;
    Runner m_runner;
    RecordLookup m_lookup;
    DownloadState m_state;
    QHash<QString, DownloadJob *> m_jobs;
    QPointer<StoreConnection> m_connection;
    QHash<QString, InstallRequest> m_waitingForNetwork;
    DownloadListModel m_list;
};

} // namespace dovrek
