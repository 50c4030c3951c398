/*
 * Plays the services behind the install views, so a test steers licence loads, installs and
 * database rows by hand. An install begun through runner() is noted in m_started, then run() parks
 * it in m_pending under its app id, where report() feeds it progress and finish() lets it end. Row
 * changes go through write(), which raises rowsWritten once the database is done, so a test waits
 * on that counter. Licence outcomes are set by script() and reach licenses() only when the
 * function returned by fetch() is called.
 */
#include "InstallFixture.h"

#include "TestHttpsBackend.h"
#include "core/api/BandwidthLimit.h"
#include "core/api/CancelToken.h"
#include "core/config/Config.h"
#include "core/config/Error.h"
#include "core/db/AppDatabase.h"
#include "core/db/InstalledAppsCompanion.h"
#include "features/home/AppModel.h"
#include "features/update/SelfUpdateController.h"

#include <QCoroTimer>
#include <QDateTime>
#include <QDir>
#include <QJsonObject>

using namespace dovrek;

ScriptedLicenses::ScriptedLicenses(QObject *parent)
    : AsyncCell(parent)
    , m_next(std::make_shared<QList<LicenseModel>>())
    , m_shown(std::make_shared<QList<LicenseModel>>()) {}

// The mode and the next list are stored before the reload, so the load it asks for sees the new
// outcome. m_shown is left alone here: a switch to Loading or Failure keeps the previous licences
// in licenses().
void ScriptedLicenses::script(Mode mode, QList<LicenseModel> list) {
    m_mode = mode;
    *m_next = std::move(list);
    reload();
}

const QList<LicenseModel> &ScriptedLicenses::licenses() const {
    return *m_shown;
}

QCoro::Task<std::function<void()>> ScriptedLicenses::fetch() {
    const Mode mode = m_mode;
    if (mode == Mode::Loading) {
        // Stays loading until a newer script replaces this load.
        co_await QCoro::sleepFor(std::chrono::hours(1));
        co_return {};
    }
    if (mode == Mode::Failure)
        throw Error(Error::Kind::Http, QStringLiteral("HTTP 500: licences unavailable"));
    // The returned function holds the shared list and its own copy of the new one, so it needs
    // neither this object nor an m_next that a later script() may have replaced.
    auto shown = m_shown;
    QList<LicenseModel> list = *m_next;
    co_return [shown, list] {
        *shown = list;
    };
}

// m_dir is the first member declared, so the temporary directory exists before the backend and the
// database are given paths inside it. Keep it ahead of them in the class.
InstallFixture::InstallFixture(QObject *parent)
    : QObject(parent)
    , m_backend(std::make_unique<test::TestHttpsBackend>(m_dir.filePath(QStringLiteral("ca"))))
    , m_database(new AppDatabase(m_dir.filePath(QStringLiteral("dovrek.db")), this))
    , m_licenses(new ScriptedLicenses(this)) {
    // A client installer: a script that notes its arguments beside itself.
    test::ScriptedResponse installer;
    installer.contentType = "application/octet-stream";
    installer.body = "#!/bin/sh\necho \"$@\" > \"$0.args\"\n";
    m_backend->on("GET", "/files/client.exe", installer);
}

// Defaulted here rather than in the header, where TestHttpsBackend is only forward-declared: the
// unique_ptr needs the complete type to delete it.
InstallFixture::~InstallFixture() = default;

QString InstallFixture::settingsFile() const {
    return m_dir.filePath(QStringLiteral("settings/dovrek.conf"));
}

// Loads the configuration from the file each time, so it shows what was saved, while
// appliedLimit() shows the live rate. The environment passed in starts empty and holds just
// DOVREK_CONFIG, without the process's own variables.
qint64 InstallFixture::keptLimit() const {
    QProcessEnvironment env;
    env.insert(QStringLiteral("DOVREK_CONFIG"), settingsFile());
    return Config::load(env).downloadLimit;
}

// Needs an earlier setBandwidth(); the pointer is null until then.
qint64 InstallFixture::appliedLimit() const {
    return m_bandwidth->rate();
}

void InstallFixture::setBandwidth(std::shared_ptr<BandwidthLimit> bandwidth) {
    m_bandwidth = std::move(bandwidth);
}

void InstallFixture::clientVersion(int status, const QString &json) {
    m_backend->on("GET", "/client/version", test::ScriptedResponse::json(status, json.toUtf8()));
}

QString InstallFixture::installerUrl() const {
    return m_backend->url(QStringLiteral("/files/client.exe")).toString();
}

// Keys absent from the map become empty strings, and a missing forceUpdate becomes false.
void InstallFixture::offerUpdate(const QVariantMap &offer) {
    UpdateInfo info;
    info.version = offer.value(QStringLiteral("version")).toString();
    info.downloadUrl = offer.value(QStringLiteral("downloadUrl")).toString();
    info.forceUpdate = offer.value(QStringLiteral("forceUpdate")).toBool();
    info.changelog = offer.value(QStringLiteral("changelog")).toString();
    updateOffersProvider()->present(info);
}

void InstallFixture::countAppCheck() {
    ++m_appChecks;
    emit appChecksChanged();
}

void InstallFixture::recordExit(int code) {
    m_exits.append(code);
    emit exitsChanged();
}

AppDatabase *InstallFixture::database() const {
    return m_database;
}

ScriptedLicenses *InstallFixture::licenses() const {
    return m_licenses;
}

// The note is built and announced before run() takes the request by move. A request with app a1,
// key K, version 1.0 and no checksum is noted as "a1|K|1.0|", the last field staying empty.
DownloadNotifier::Runner InstallFixture::runner() {
    return [this](InstallRequest request, std::function<void(const DownloadProgress &)> onProgress,
                  std::shared_ptr<CancelToken> cancel) {
        m_started.append(QStringList{request.appId, request.licenseKey, request.version,
                                     request.expectedChecksum.value_or(QString())}
                             .join(QLatin1Char('|')));
        emit startedChanged();
        return run(std::move(request), std::move(onProgress), std::move(cancel));
    };
}

void InstallFixture::storeRecord(const QString &appId, const QString &checksum,
                                 const QString &version) {
    m_records.insert(appId, DownloadManager::StoreRecord{checksum, version});
}

// Reads m_records at the time of each call, so a storeRecord() made after the notifier was wired
// still counts. An unknown id gives a default record; the second argument is ignored.
DownloadNotifier::RecordLookup InstallFixture::recordLookup() {
    return [this](QString appId, QString) -> QCoro::Task<DownloadManager::StoreRecord> {
        co_return m_records.value(appId);
    };
}

// Notes the path and reports success without launching anything.
std::function<QCoro::Task<bool>(QString)> InstallFixture::opener() {
    return [this](QString path) -> QCoro::Task<bool> {
        m_opened.append(path);
        emit openedChanged();
        co_return true;
    };
}

// Lives from the runner's call until finish() or a cancel. The Pending entry is shared between
// this coroutine and the m_pending map, which is how report() and finish() reach a running
// install.
QCoro::Task<> InstallFixture::run(InstallRequest request,
                                  std::function<void(const DownloadProgress &)> onProgress,
                                  std::shared_ptr<CancelToken> cancel) {
    const QString appId = request.appId;
    auto pending = std::make_shared<Pending>();
    pending->onProgress = onProgress;
    m_pending.insert(appId, pending);
    onProgress(DownloadProgress::at(InstallPhase::Fetching, 0.0));
    // Polled: the test ends the install from QML at any moment.
    while (!pending->done && !cancel->isCancelled())
        co_await QCoro::sleepFor(std::chrono::milliseconds(10));
    // The entry goes before the outcome is acted on, so running() turns false before the row is in
    // the database. A test that needs the row has to wait for the row itself.
    m_pending.remove(appId);
    // Checked before the error, so a cancel wins over a finish() that arrived during the same 10
    // ms wait.
    if (cancel->isCancelled())
        throw Error(Error::Kind::Cancelled, QStringLiteral("Install cancelled"));
    if (!pending->error.isEmpty())
        throw Error(Error::Kind::Http, pending->error);
    AppDatabase *database = m_database;
    const InstalledAppsCompanion row = request.registration(
        QDir(m_dir.path()).filePath(request.slug), QDateTime::currentDateTime());
    co_await database->upsertApp(row);
}

// Passes progress on in the caller's own turn, without waiting for the poll in run(). An id with
// no install under way is ignored.
void InstallFixture::report(const QString &appId, double progress, InstallPhase::Phase phase,
                            qint64 receivedBytes, double bytesPerSecond, double secondsLeft) {
    if (auto pending = m_pending.value(appId)) {
        DownloadProgress report = DownloadProgress::at(phase, progress, receivedBytes);
        report.bytesPerSecond = bytesPerSecond;
        report.secondsLeft = secondsLeft;
        pending->onProgress(report);
    }
}

QVariant InstallFixture::app(const QVariantMap &fields) const {
    return QVariant::fromValue(AppModel::fromJson(QJsonObject::fromVariantMap(fields)));
}

// Only marks the entry; run() notices at its next poll, about 10 ms later at most when the event
// loop is free, so running() is still true right after this call. An empty error means success.
void InstallFixture::finish(const QString &appId, const QString &error) {
    if (auto pending = m_pending.value(appId)) {
        pending->error = error;
        pending->done = true;
    }
}

bool InstallFixture::running(const QString &appId) const {
    return m_pending.contains(appId);
}

void InstallFixture::clearStarted() {
    m_started.clear();
    emit startedChanged();
}

// Takes the step by value so that the function and its captures stay in this coroutine's frame
// while the step is suspended; a reference could dangle once addRow() or clearRows() returns. A
// step that throws is not counted.
QCoro::Task<> InstallFixture::write(std::function<QCoro::Task<>()> step) {
    co_await step();
    ++m_rowsWritten;
    emit rowsWrittenChanged();
}

// Returns without waiting for the database. The row and its update mark are one step, so
// rowsWritten rises by one after both are stored. An empty installedPath becomes a path named
// after the app id in the temporary directory.
void InstallFixture::addRow(const QString &appId, const QString &name, const QString &version,
                            const QString &licenseKey, const QString &latestVersion,
                            const QString &installedPath) {
    AppDatabase *database = m_database;
    const QString path =
        installedPath.isEmpty() ? QDir(m_dir.path()).filePath(appId) : installedPath;
    write([=]() -> QCoro::Task<> {
        co_await database->upsertApp(InstalledAppsCompanion::registration(
            appId, appId, name, version, path, licenseKey, QDateTime::currentDateTime()));
        if (!latestVersion.isEmpty())
            co_await database->markHasUpdate(appId, latestVersion);
    });
}

// Counts as one write however many rows are removed, even when there are none.
void InstallFixture::clearRows() {
    AppDatabase *database = m_database;
    write([database]() -> QCoro::Task<> {
        const QList<InstalledApp> rows = co_await database->getAllInstalled();
        for (const InstalledApp &row : rows)
            co_await database->removeApp(row.appId);
    });
}

void InstallFixture::licensesLoading() {
    m_licenses->script(ScriptedLicenses::Mode::Loading, {});
}

void InstallFixture::licensesFail() {
    m_licenses->script(ScriptedLicenses::Mode::Failure, {});
}

// An entry without isActive counts as active: {appId: "a1", licenseKey: "K"} gives an active
// licence for a1.
void InstallFixture::licensesList(const QVariantList &licenses) {
    QList<LicenseModel> list;
    for (const QVariant &entry : licenses) {
        const QVariantMap m = entry.toMap();
        list.append(LicenseModel{m.value(QStringLiteral("appId")).toString(),
                                 m.value(QStringLiteral("licenseKey")).toString(),
                                 m.value(QStringLiteral("isActive"), true).toBool()});
    }
    m_licenses->script(ScriptedLicenses::Mode::List, std::move(list));
}

// Has to match the file name given to AppDatabase in the constructor.
QString InstallFixture::databaseFile() const {
    return m_dir.filePath(QStringLiteral("dovrek.db"));
}
