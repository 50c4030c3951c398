#pragma once

#include "features/downloads/DownloadManager.h"
#include "features/downloads/DownloadNotifier.h"
#include "features/purchase/LicenseModel.h"
#include "shared/providers/AsyncCell.h"

#include <QHash>
#include <QObject>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace dovrek::test {
class TestHttpsBackend;
}

namespace dovrek {
class AppDatabase;
class BandwidthLimit;
class InstalledAppsProvider;
} // namespace dovrek

// A licence list whose outcome the test decides: loading, a failure, or a list.
class ScriptedLicenses : public dovrek::AsyncCell {
    Q_OBJECT
public:
    explicit ScriptedLicenses(QObject *parent);

    enum class Mode { Loading, Failure, List };
    void script(Mode mode, QList<dovrek::LicenseModel> list);
    const QList<dovrek::LicenseModel> &licenses() const;

signals:
    void released();

protected:
    QCoro::Task<std::function<void()>> fetch() override;

private:
    Mode m_mode = Mode::List;
    std::shared_ptr<QList<dovrek::LicenseModel>> m_next;
    std::shared_ptr<QList<dovrek::LicenseModel>> m_shown;
};

// The services behind the install views for one test file, driven from QML
// as the context property `Fixture`: a real database file in a temporary
// directory, scripted licences, and installs that run until the test ends
// them.
class InstallFixture : public QObject {
    Q_OBJECT
    Q_PROPERTY(QStringList started READ started NOTIFY startedChanged)
    Q_PROPERTY(QStringList opened READ opened NOTIFY openedChanged)
    Q_PROPERTY(int rowsWritten READ rowsWritten NOTIFY rowsWrittenChanged)
    Q_PROPERTY(QList<int> exits READ exits NOTIFY exitsChanged)
    // Installed-app update checks run so far.
    Q_PROPERTY(int appChecks READ appChecks NOTIFY appChecksChanged)
public:
    explicit InstallFixture(QObject *parent);
    ~InstallFixture() override;

    // What GET /client/version answers, and the address of a client
    // installer served beside it.
    Q_INVOKABLE void clientVersion(int status, const QString &json);
    Q_INVOKABLE QString installerUrl() const;
    dovrek::test::TestHttpsBackend *backend() const { return m_backend.get(); }
    void recordExit(int code);
    // What Bootstrap does when a check finds a client update.
    Q_INVOKABLE void offerUpdate(const QVariantMap &offer);
    QList<int> exits() const { return m_exits; }

    // One row; `latestVersion` non-empty marks it as having an update.
    Q_INVOKABLE void addRow(const QString &appId, const QString &name, const QString &version,
                            const QString &licenseKey, const QString &latestVersion = {},
                            const QString &installedPath = {});
    Q_INVOKABLE void clearRows();
    Q_INVOKABLE void licensesLoading();
    Q_INVOKABLE void licensesFail();
    // [{appId, licenseKey, isActive}]
    Q_INVOKABLE void licensesList(const QVariantList &licenses);

    // What the store's current record of `appId` holds for an update (no
    // digest and no version until set).
    Q_INVOKABLE void storeRecord(const QString &appId, const QString &checksum,
                                 const QString &version);

    // Installs started through the notifier, as "appId|licenseKey|version|checksum".
    QStringList started() const { return m_started; }
    Q_INVOKABLE void clearStarted();
    Q_INVOKABLE void report(const QString &appId, double progress,
                            dovrek::InstallPhase::Phase phase, qint64 receivedBytes,
                            double bytesPerSecond, double secondsLeft);
    // A catalogue record read from the given fields, as the detail page has it.
    Q_INVOKABLE QVariant app(const QVariantMap &fields) const;
    // Ends the install of `appId`: registers the row and succeeds, or fails
    // with `error` when given.
    Q_INVOKABLE void finish(const QString &appId, const QString &error = {});
    Q_INVOKABLE bool running(const QString &appId) const;
    Q_INVOKABLE QString databaseFile() const;
    QStringList opened() const { return m_opened; }

    // The settings file the bandwidth limit is kept in (its folder made
    // only by the first write), the limit the next start reads from it, and
    // the rate the downloads share now.
    QString settingsFile() const;
    Q_INVOKABLE qint64 keptLimit() const;
    Q_INVOKABLE qint64 appliedLimit() const;
    void setBandwidth(std::shared_ptr<dovrek::BandwidthLimit> bandwidth);

    dovrek::AppDatabase *database() const;
    ScriptedLicenses *licenses() const;
    // The notifier's install runner and the opener of installed programs.
    dovrek::DownloadNotifier::Runner runner();
    dovrek::DownloadNotifier::RecordLookup recordLookup();
    std::function<QCoro::Task<bool>(QString)> opener();
    int rowsWritten() const { return m_rowsWritten; }
    int appChecks() const { return m_appChecks; }
    void countAppCheck();

signals:
    void startedChanged();
    void openedChanged();
    void rowsWrittenChanged();
    void exitsChanged();
    void appChecksChanged();
    void ended(const QString &appId);

private:
    struct Pending {
        std::function<void(const dovrek::DownloadProgress &)> onProgress;
        QString error;
        bool done = false;
    };
    QCoro::Task<> run(dovrek::InstallRequest request,
                      std::function<void(const dovrek::DownloadProgress &)> onProgress,
                      std::shared_ptr<dovrek::CancelToken> cancel);
    QCoro::Task<> write(std::function<QCoro::Task<>()> step);

    QTemporaryDir m_dir;
    std::unique_ptr<dovrek::test::TestHttpsBackend> m_backend;
    QList<int> m_exits;
    dovrek::AppDatabase *m_database;
    ScriptedLicenses *m_licenses;
    QHash<QString, std::shared_ptr<Pending>> m_pending;
    QHash<QString, dovrek::DownloadManager::StoreRecord> m_records;
    std::shared_ptr<dovrek::BandwidthLimit> m_bandwidth;
    QStringList m_started;
    QStringList m_opened;
    int m_rowsWritten = 0;
    int m_appChecks = 0;
};
