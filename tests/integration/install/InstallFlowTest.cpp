#include "AwaitTask.h"
#include "TestHttpsBackend.h"
#include "TestHttpsServer.h"

#include "core/api/ApiClient.h"
#include "core/db/AppDatabase.h"
#include "core/platform/Paths.h"
#include "core/storage/SecureStorage.h"
#include "features/downloads/DownloadManager.h"
#include "features/downloads/DownloadNotifier.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <filesystem>
#include <sys/resource.h>

using namespace dovrek;
using namespace dovrek::test;
using namespace std::chrono_literals;

namespace {

struct Step {
    double progress;
    QString status;
};

// One start of the recording installer.
struct Start {
    QString path; // the file started
    QString name; // its file name
    QStringList args;
};

QByteArray readFile(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString sha256Hex(const QByteArray &bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Runs a task and hands back the dovrek::Error it threw.
template <typename T> std::optional<Error> failureOf(QCoro::Task<T> &&task) {
    try {
        awaitTask(std::move(task));
    } catch (const Error &e) {
        return e;
    }
    return std::nullopt;
}

} // namespace

class InstallFlowTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    std::unique_ptr<TestHttpsBackend> m_server;
    SecureStorage m_storage;
    std::unique_ptr<ApiClient> m_api;
    std::unique_ptr<AppDatabase> m_db;
    std::unique_ptr<DownloadManager> m_manager;
    std::unique_ptr<DownloadNotifier> m_notifier;
    QByteArray m_installer;
    QString m_log;

    // The folders downloads were put in, by name.
    static QStringList installFolders() {
        return QDir(Paths::tempDir())
            .entryList({QStringLiteral("dovrek-install-*")}, QDir::Dirs | QDir::NoDotAndDotDot);
    }
    // The installers of that name kept in those folders.
    static QStringList keptInstallers(const QString &name) {
        QStringList out;
        for (const QString &folder : installFolders()) {
            const QString path = Paths::join({Paths::tempDir(), folder, name});
            if (QFileInfo::exists(path))
                out << path;
        }
        return out;
    }
    QString installDir(const QString &slug) const {
        return Paths::join({Paths::appSupportDir(), QStringLiteral("apps"), slug});
    }

    // GET /downloads/{id}/url answers with `answer`; the installer is served
    // under /files/{name}.
    void serveApp(const QString &appId, const QJsonObject &answer) {
        m_server->on("GET", "/downloads/" + appId.toUtf8() + "/url",
                     ScriptedResponse::json(200, QJsonDocument(answer).toJson()));
    }
    QString fileUrl(const QString &name) const {
        return m_server->url(QStringLiteral("/files/") + name).toString();
    }
    void serveInstaller(const QString &name, ScriptedResponse response = {}) {
        if (response.streamBytes < 0)
            response.body = m_installer;
        response.contentType = "application/octet-stream";
        m_server->on("GET", "/files/" + name.toUtf8(), response);
    }

    // The installer starts recorded so far.
    QList<Start> starts() const {
        QList<Start> out;
        for (const QByteArray &line : readFile(m_log).split('\n')) {
            QStringList words;
            for (const QJsonValue &v : QJsonDocument::fromJson(line).array())
                words << v.toString();
            if (!words.isEmpty())
                out.append({words.first(), QFileInfo(words.first()).fileName(), words.mid(1)});
        }
        return out;
    }

    std::optional<InstalledApp> row(const QString &appId) {
        return awaitTask(m_db->getInstalledApp(appId));
    }

    // Records the entry of `appId` at every change of the shared state.
    void recordSteps(const QString &appId, QList<Step> *steps) {
        connect(m_notifier.get(), &DownloadNotifier::stateChanged, this,
                [appId, steps](const DownloadState &state) {
                    if (!state.contains(appId))
                        return;
                    const DownloadProgress entry = state.value(appId);
                    steps->append(Step{entry.progress, entry.status});
                });
    }

private slots:
    void initTestCase() {
        // An install directory with a space shows the "/DIR=" argument stays whole.
        const QString data = m_dir.filePath(QStringLiteral("user data"));
        QVERIFY(QDir().mkpath(data));
        qputenv("XDG_DATA_HOME", QFile::encodeName(data));
        m_log = m_dir.filePath(QStringLiteral("installer.log"));
        qputenv("DOVREK_TEST_INSTALLER_LOG", QFile::encodeName(m_log));

        m_server = std::make_unique<TestHttpsBackend>(m_dir.filePath(QStringLiteral("ca")));
        QVERIFY2(m_server->isValid(), qPrintable(m_server->error()));
        Config config = m_server->clientConfig();
        config.timings.httpConnectTimeout = 5s;
        config.timings.httpReceiveTimeout = 10s;
        m_api = std::make_unique<ApiClient>(&m_storage, config);
        m_db = std::make_unique<AppDatabase>(m_dir.filePath(QStringLiteral("dovrek.db")));
        m_manager = std::make_unique<DownloadManager>(m_api.get(), m_db.get());
        m_notifier = std::make_unique<DownloadNotifier>(m_manager.get());

        m_installer = readFile(QStringLiteral(RECORDING_INSTALLER));
        QVERIFY(!m_installer.isEmpty());
    }

    void init() {
        m_server->reset();
        QFile::remove(m_log);
        disconnect(m_notifier.get(), &DownloadNotifier::stateChanged, this, nullptr);
    }

    void freeAppInstalledEndToEnd() {
        serveApp(QStringLiteral("app-1"),
                 {{"url", fileUrl("NotesSetup.exe")}, {"filename", "NotesSetup.exe"}});
        serveInstaller(QStringLiteral("NotesSetup.exe"));
        QList<Step> steps;
        recordSteps(QStringLiteral("app-1"), &steps);

        awaitTask(m_notifier->install(QStringLiteral("app-1"), QStringLiteral("Notes"),
                                      QStringLiteral("notes"), QStringLiteral("FREE"),
                                      QStringLiteral("1.2.0"), sha256Hex(m_installer)));

        // The steps in order, the download's reports between 0.05 and 0.75.
        QVERIFY(steps.size() >= 7);
        QCOMPARE(steps.first().progress, 0.0);
        QCOMPARE(steps.first().status, QStringLiteral("Fetching download URL..."));
        QCOMPARE(steps[1].progress, 0.05);
        QCOMPARE(steps[1].status, QStringLiteral("Downloading..."));
        const QList<Step> tail = steps.mid(steps.size() - 4);
        const QList<Step> expectedTail = {{0.78, "Verifying checksum..."},
                                          {0.82, "Registering..."},
                                          {0.95, "Installing..."},
                                          {1.0, "Installed!"}};
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(tail[i].progress, expectedTail[i].progress);
            QCOMPARE(tail[i].status, expectedTail[i].status);
        }
        double last = 0.05;
        for (const Step &s : steps.mid(2, steps.size() - 6)) {
            QVERIFY(s.progress >= last && s.progress <= 0.75);
            QVERIFY(s.status.startsWith(QLatin1String("Downloading... ")) &&
                    s.status.endsWith(QLatin1String(" MB")));
            last = s.progress;
        }
        QCOMPARE(last, 0.75);
        QVERIFY(m_notifier->state().downloads().isEmpty());
        QVERIFY(!m_notifier->job(QStringLiteral("app-1")));

        const auto registered = row(QStringLiteral("app-1"));
        QVERIFY(registered);
        QCOMPARE(registered->appSlug, QStringLiteral("notes"));
        QCOMPARE(registered->appName, QStringLiteral("Notes"));
        QCOMPARE(registered->version, QStringLiteral("1.2.0"));
        QCOMPARE(registered->installedPath, installDir(QStringLiteral("notes")));
        QVERIFY(registered->installedPath.contains(u' '));
        QCOMPARE(registered->licenseKey, QStringLiteral("FREE"));
        QVERIFY(!registered->hasUpdate);
        QVERIFY(qAbs(registered->installedAt.secsTo(QDateTime::currentDateTime())) < 60);

        // The real installer got exactly the three arguments and made its folder.
        QTRY_COMPARE(starts().size(), 1);
        QCOMPARE(starts().first().name, QStringLiteral("NotesSetup.exe"));
        QCOMPARE(starts().first().args,
                 (QStringList{"/SILENT", "/NORESTART", "/DIR=" + installDir("notes")}));
        // The installer stays where it was started from, executable.
        const QString installer = starts().first().path;
        QCOMPARE(readFile(installer), m_installer);
        QVERIFY(QFileInfo(installer).isExecutable());
        QTRY_VERIFY(QFile::exists(Paths::join(installDir("notes"), "uninstall.exe")));

        // Uninstall runs its uninstaller, which removes the folder, and the row goes.
        QFile::remove(m_log);
        awaitTask(m_manager->uninstall(QStringLiteral("app-1"), installDir("notes")));
        QCOMPARE(starts().size(), 1);
        QCOMPARE(starts().first().name, QStringLiteral("uninstall.exe"));
        QCOMPARE(starts().first().args, QStringList{"/SILENT"});
        QVERIFY(!QFileInfo::exists(installDir("notes")));
        QVERIFY(!row(QStringLiteral("app-1")));
    }

    void uninstallWithoutUninstaller() {
        awaitTask(m_db->upsertApp(InstalledAppsCompanion::registration(
            "app-u", "plain", "Plain", "1.0.0", installDir("plain"), "FREE",
            QDateTime::currentDateTime())));
        QVERIFY(QDir().mkpath(installDir("plain")));
        awaitTask(m_manager->uninstall(QStringLiteral("app-u"), installDir("plain")));
        QVERIFY(!row(QStringLiteral("app-u")));
        QVERIFY(QFileInfo::exists(installDir("plain"))); // the client leaves the folder alone
        QVERIFY(starts().isEmpty());

        // An uninstaller that cannot run fails the uninstall and keeps the row.
        awaitTask(m_db->upsertApp(InstalledAppsCompanion::registration(
            "app-u", "plain", "Plain", "1.0.0", installDir("plain"), "FREE",
            QDateTime::currentDateTime())));
        QFile broken(Paths::join(installDir("plain"), "uninstall.exe"));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.close(); // not executable
        const auto failure = failureOf(m_manager->uninstall("app-u", installDir("plain")));
        QVERIFY(failure);
        QCOMPARE(failure->kind(), Error::Kind::Process);
        QVERIFY(row("app-u"));
        awaitTask(m_db->removeApp("app-u"));
    }

    void fileNameRules_data() {
        QTest::addColumn<QVariant>("filename"); // null: the key is absent
        QTest::addColumn<QString>("stored");
        QTest::newRow("no filename") << QVariant() << "tools-installer.exe";
        QTest::newRow("filename with a path")
            << QVariant("builds/2.0/ToolsSetup.exe") << "ToolsSetup.exe";
        QTest::newRow("windows path")
            << QVariant("C:\\builds\\Tools Setup.exe") << "Tools Setup.exe";
    }
    void fileNameRules() {
        QFETCH(QVariant, filename);
        QFETCH(QString, stored);
        QJsonObject answer{{"url", fileUrl("blob")}};
        if (!filename.isNull())
            answer.insert("filename", filename.toString());
        serveApp(QStringLiteral("app-2"), answer);
        serveInstaller(QStringLiteral("blob"));
        QList<Step> steps;
        recordSteps(QStringLiteral("app-2"), &steps);

        awaitTask(m_notifier->install("app-2", "Tools", "tools", "FREE", "2.0.0"));
        // Without an expected digest, the download is followed by "Registering...".
        QCOMPARE(steps.at(steps.size() - 3).progress, 0.82);
        QCOMPARE(steps.at(steps.size() - 4).progress, 0.75);
        QTRY_COMPARE(starts().size(), 1);
        QCOMPARE(starts().first().name, stored);
        QCOMPARE(readFile(starts().first().path), m_installer);
    }

    void sizeNotAnnouncedStaysAtStart() {
        serveApp(QStringLiteral("app-3"), {{"url", fileUrl("stream.exe")}});
        // Slow enough for Qt's progress events (at most one per 100 ms) to
        // report the missing size before the last one, which states the size
        // received.
        ScriptedResponse streamed;
        streamed.streamBytes = 1 << 20;
        streamed.chunkBytes = 32 * 1024;
        streamed.chunkDelayMs = 20;
        streamed.announceLength = false;
        serveInstaller(QStringLiteral("stream.exe"), streamed);
        QList<Step> steps;
        recordSteps(QStringLiteral("app-3"), &steps);

        // The streamed pattern is not a program: the start fails, after registering.
        const auto failure =
            failureOf(m_notifier->install("app-3", "Stream", "stream", "K", "1.0.0"));
        QVERIFY(failure);
        QCOMPARE(failure->kind(), Error::Kind::Process);
        QCOMPARE(steps.size(), 4);
        QCOMPARE(steps[1].progress, 0.05);
        QCOMPARE(steps[2].progress, 0.82);
        QCOMPARE(steps[3].progress, 0.95);
        const QStringList kept = keptInstallers(QStringLiteral("stream-installer.exe"));
        QCOMPARE(kept.size(), 1);
        QCOMPARE(QFileInfo(kept.first()).size(), qint64(1 << 20));
        // The application counts as installed from its registration on.
        QVERIFY(row(QStringLiteral("app-3")));
        QVERIFY(m_notifier->state().downloads().isEmpty());
        awaitTask(m_db->removeApp(QStringLiteral("app-3")));
    }

    void upperCaseChecksumFails() {
        serveApp(QStringLiteral("app-4"), {{"url", fileUrl("Sum.exe")}, {"filename", "Sum.exe"}});
        serveInstaller(QStringLiteral("Sum.exe"));
        const QStringList folders = installFolders();
        const auto failure = failureOf(m_notifier->install("app-4", "Sum", "sum", "FREE", "1.0.0",
                                                           sha256Hex(m_installer).toUpper()));
        QVERIFY(failure);
        QCOMPARE(failure->message(),
                 QStringLiteral("Checksum mismatch — download may be corrupted"));
        QCOMPARE(installFolders(), folders); // the file went with its folder
        QVERIFY(!row(QStringLiteral("app-4")));
        QVERIFY(m_notifier->state().downloads().isEmpty());
        QTest::qWait(100);
        QVERIFY(starts().isEmpty());
    }

    void reinstallClearsUpdateMark() {
        awaitTask(m_db->upsertApp(InstalledAppsCompanion::registration(
            "app-5", "paint", "Paint", "1.0.0", installDir("paint"), "OLD-KEY",
            QDateTime::currentDateTime().addDays(-3))));
        QCOMPARE(awaitTask(m_db->markHasUpdate("app-5", "1.1.0")), 1);
        QVERIFY(row("app-5")->hasUpdate);

        serveApp(QStringLiteral("app-5"), {{"url", fileUrl("paint.exe")}});
        serveInstaller(QStringLiteral("paint.exe"));
        awaitTask(m_notifier->install("app-5", "Paint", "paint", "NEW-KEY", "1.1.0"));
        const auto after = row("app-5");
        QVERIFY(after);
        QVERIFY(!after->hasUpdate);
        QCOMPARE(after->latestVersion, std::nullopt);
        QCOMPARE(after->version, QStringLiteral("1.1.0"));
        QCOMPARE(after->licenseKey, QStringLiteral("NEW-KEY"));
        QTRY_COMPARE(starts().size(), 1);
    }

    void cancelStopsEverything() {
        serveApp(QStringLiteral("app-6"), {{"url", fileUrl("slow.exe")}});
        ScriptedResponse slow;
        slow.streamBytes = 8 << 20;
        slow.chunkBytes = 64 * 1024;
        slow.chunkDelayMs = 20;
        serveInstaller(QStringLiteral("slow.exe"), slow);
        QSignalSpy jobs(m_notifier.get(), &DownloadNotifier::jobsChanged);
        const QStringList folders = installFolders();
        // Cancel at the first report of the download with a size.
        bool cancelled = false;
        connect(m_notifier.get(), &DownloadNotifier::stateChanged, this,
                [this, &cancelled](const DownloadState &state) {
                    if (!cancelled && state.value("app-6").progress > 0.05)
                        cancelled = m_notifier->cancel("app-6");
                });

        const auto failure = failureOf(m_notifier->install("app-6", "Slow", "slow", "K", "1.0.0"));
        QVERIFY(failure);
        QVERIFY(cancelled);
        QCOMPARE(failure->kind(), Error::Kind::Cancelled);
        QCOMPARE(installFolders(), folders);
        QVERIFY(!row("app-6"));
        QVERIFY(m_notifier->state().downloads().isEmpty());
        QCOMPARE(jobs.size(), 2); // added, removed
        QVERIFY(!m_notifier->cancel("app-6"));
    }

    void parallelInstallsKeepBothEntries() {
        ScriptedResponse slow;
        slow.streamBytes = 2 << 20;
        slow.chunkBytes = 64 * 1024;
        slow.chunkDelayMs = 10;
        for (const QString id : {"p-1", "p-2"}) {
            serveApp(id, {{"url", fileUrl(id + ".bin")}});
            serveInstaller(id + ".bin", slow);
        }
        int bothSeen = 0;
        connect(m_notifier.get(), &DownloadNotifier::stateChanged, this,
                [&bothSeen](const DownloadState &state) {
                    if (state.contains("p-1") && state.contains("p-2"))
                        ++bothSeen;
                });
        auto first = m_notifier->install("p-1", "One", "one", "K1", "1.0.0");
        auto second = m_notifier->install("p-2", "Two", "two", "K2", "1.0.0");
        // A second install of an application still installing is refused.
        const auto again = failureOf(m_notifier->install("p-1", "One", "one", "K1", "1.0.0"));
        QVERIFY(again);
        QCOMPARE(again->kind(), Error::Kind::Validation);

        // The streamed bytes are no program; both fail at the start, registered.
        QCOMPARE(failureOf(std::move(first))->kind(), Error::Kind::Process);
        QCOMPARE(failureOf(std::move(second))->kind(), Error::Kind::Process);
        QVERIFY(bothSeen > 10);
        QVERIFY(m_notifier->state().downloads().isEmpty());
        QCOMPARE(row("p-1")->licenseKey, QStringLiteral("K1"));
        QCOMPARE(row("p-2")->licenseKey, QStringLiteral("K2"));
        const QStringList kept = keptInstallers(QStringLiteral("two-installer.exe"));
        QCOMPARE(kept.size(), 1);
        QCOMPARE(QFileInfo(kept.first()).size(), qint64(2 << 20));
        awaitTask(m_db->removeApp("p-1"));
        awaitTask(m_db->removeApp("p-2"));
    }

    void installersKeepToPrivateFolders() {
        // Folders of earlier installs: one from two days ago goes, a recent one
        // (its installer may still run) stays.
        const QString stale = Paths::join(Paths::tempDir(), QStringLiteral("dovrek-install-old"));
        const QString recent = Paths::join(Paths::tempDir(), QStringLiteral("dovrek-install-new"));
        for (const QString &dir : {stale, recent}) {
            QVERIFY(QDir().mkpath(dir));
            QFile leftover(Paths::join(dir, QStringLiteral("setup.exe")));
            QVERIFY(leftover.open(QIODevice::WriteOnly));
        }
        const auto now = std::filesystem::file_time_type::clock::now();
        std::filesystem::last_write_time(stale.toStdString(), now - 48h);
        std::filesystem::last_write_time(recent.toStdString(), now - 1h);

        // Two applications whose installers are both "setup.exe", downloading
        // at the same time: the first one's answer comes last.
        const QByteArray other = m_installer + QByteArray(4096, '\0'); // still runs
        serveApp(QStringLiteral("s-1"), {{"url", fileUrl("one")}, {"filename", "setup.exe"}});
        serveApp(QStringLiteral("s-2"), {{"url", fileUrl("two")}, {"filename", "setup.exe"}});
        ScriptedResponse late;
        late.delayMs = 300;
        serveInstaller(QStringLiteral("one"), late);
        ScriptedResponse second;
        second.body = other;
        second.contentType = "application/octet-stream";
        m_server->on("GET", "/files/two", second);
        auto first = m_notifier->install("s-1", "One", "one", "K", "1.0.0", sha256Hex(m_installer));
        auto next = m_notifier->install("s-2", "Two", "two", "K", "1.0.0", sha256Hex(other));
        awaitTask(std::move(first));
        awaitTask(std::move(next));

        // Each started its own bytes from a folder of its own that only the
        // user can enter, under the server's file name.
        QTRY_COMPARE(starts().size(), 2);
        const QMap<QString, QByteArray> expected{{"/DIR=" + installDir("one"), m_installer},
                                                 {"/DIR=" + installDir("two"), other}};
        const QString temp = QFileInfo(Paths::tempDir()).canonicalFilePath();
        QStringList folders;
        for (const Start &start : starts()) {
            QCOMPARE(start.name, QStringLiteral("setup.exe"));
            QCOMPARE(readFile(start.path), expected.value(start.args.last()));
            const QFileInfo folder(QFileInfo(start.path).path());
            QCOMPARE(folder.path(), temp);
            QVERIFY(std::filesystem::status(folder.filePath().toStdString()).permissions() ==
                    std::filesystem::perms::owner_all);
            folders << folder.filePath();
        }
        QVERIFY(folders.first() != folders.last());
        QVERIFY(!QFileInfo::exists(stale));
        QVERIFY(QFileInfo::exists(recent));
        QVERIFY(QDir(recent).removeRecursively());
        awaitTask(m_db->removeApp("s-1"));
        awaitTask(m_db->removeApp("s-2"));
    }

    void badInputFailsCleanly_data() {
        QTest::addColumn<QByteArray>("answer"); // body of GET /downloads/bad/url
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("slug");
        QTest::addColumn<int>("kind");
        QTest::newRow("no url") << QByteArray(R"({"filename":"x.exe"})") << 200 << "bad"
                                << int(Error::Kind::Validation);
        QTest::newRow("url not text")
            << QByteArray(R"({"url":42})") << 200 << "bad" << int(Error::Kind::Validation);
        QTest::newRow("not an object")
            << QByteArray(R"(["x"])") << 200 << "bad" << int(Error::Kind::Validation);
        QTest::newRow("http address") << QByteArray("{\"url\":\"http://127.0.0.1:1/x.exe\"}") << 200
                                      << "bad" << int(Error::Kind::Validation);
        QTest::newRow("relative address") << QByteArray(R"({"url":"/files/x.exe"})") << 200 << "bad"
                                          << int(Error::Kind::Validation);
        QTest::newRow("filename climbing out")
            << QByteArray("{\"url\":\"https://127.0.0.1:1/x\",\"filename\":\"a/..\"}") << 200
            << "bad" << int(Error::Kind::Validation);
        QTest::newRow("server error")
            << QByteArray(R"({"message":"No licence"})") << 403 << "bad" << int(Error::Kind::Http);
        QTest::newRow("slug with a separator")
            << QByteArray("{}") << 200 << "../evil" << int(Error::Kind::Validation);
        QTest::newRow("slug with a drive colon")
            << QByteArray("{}") << 200 << "C:evil" << int(Error::Kind::Validation);
    }
    void badInputFailsCleanly() {
        QFETCH(QByteArray, answer);
        QFETCH(int, status);
        QFETCH(QString, slug);
        QFETCH(int, kind);
        m_server->on("GET", "/downloads/bad/url", ScriptedResponse::json(status, answer));
        const QStringList before =
            QDir(Paths::tempDir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

        const auto failure = failureOf(m_notifier->install("bad", "Bad", slug, "K", "1.0.0"));
        QVERIFY(failure);
        QCOMPARE(int(failure->kind()), kind);
        QVERIFY(!failure->message().isEmpty());
        QCOMPARE(QDir(Paths::tempDir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
        QVERIFY(!row("bad"));
        QVERIFY(m_notifier->state().downloads().isEmpty());
        // Nothing but the address request ever left (and not even that for a bad slug).
        for (const ReceivedRequest &r : m_server->requests())
            QCOMPARE(r.path, QByteArray("/downloads/bad/url"));
        if (slug != QLatin1String("bad"))
            QVERIFY(m_server->requests().isEmpty());
    }

    void interruptedDownloadResumes_data() {
        QTest::addColumn<bool>("serverResumes");
        QTest::newRow("server sends the rest") << true;
        // A server that ignores Range sends the whole file again: the kept
        // part is dropped and the digest starts over.
        QTest::newRow("server sends it all again") << false;
    }
    // A download cut off half way resumes with a Range request on the next
    // try; the digest covers the whole file (the kept part is hashed first).
    void interruptedDownloadResumes() {
        QFETCH(bool, serverResumes);
        constexpr qint64 total = 3 * 1024 * 1024;
        constexpr qint64 cut = 1200 * 1024;
        const QByteArray file = TestHttpsServer::patternBytes(0, total);
        serveApp(QStringLiteral("app-r"), {{"url", fileUrl("resume.exe")}});
        // The first answer breaks off; the server answers a Range request
        // with the rest.
        m_server->on("GET", "/files/resume.exe", [file, serverResumes](const ReceivedRequest &r) {
            ScriptedResponse answer;
            answer.contentType = "application/octet-stream";
            if (r.header("range").isEmpty()) {
                answer.streamBytes = total;
                answer.dropAfterBytes = cut;
            } else if (serverResumes) {
                // The test server cuts the body to the asked range itself.
                answer.status = 206;
                answer.body = file;
            } else {
                // Streamed without a length, the whole file whatever the
                // Range header asked.
                answer.streamBytes = total;
                answer.announceLength = false;
            }
            return answer;
        });
        QList<Step> steps;
        recordSteps(QStringLiteral("app-r"), &steps);

        // The file is not a program: the install gets as far as starting it,
        // after the digest was checked and the row registered.
        const auto failure = failureOf(
            m_notifier->install("app-r", "Resumed", "resumed", "FREE", "1.0.0", sha256Hex(file)));
        QVERIFY(failure);
        QVERIFY2(failure->kind() == Error::Kind::Process, failure->what());
        QVERIFY(row("app-r"));
        const QList<ReceivedRequest> gets = m_server->requests("GET", "/files/resume.exe");
        QCOMPARE(gets.size(), 2);
        QVERIFY(gets[0].header("range").isEmpty());
        const QByteArray range = gets[1].header("range");
        QVERIFY2(range.startsWith("bytes=") && range.endsWith('-'), range.constData());
        const qint64 from = range.mid(6, range.size() - 7).toLongLong();
        QVERIFY2(from > 0 && from <= cut, range.constData());
        const QStringList kept = keptInstallers(QStringLiteral("resumed-installer.exe"));
        QCOMPARE(kept.size(), 1);
        QVERIFY(readFile(kept.first()) == file);
        // Progress counts the whole file across the tries: it never goes back
        // unless the server made the download start over.
        QVERIFY(!steps.isEmpty());
        for (qsizetype i = 1; serverResumes && i < steps.size(); ++i)
            QVERIFY2(steps[i].progress >= steps[i - 1].progress, qPrintable(steps[i].status));
        QVERIFY(steps.last().progress >= 0.78);
        QVERIFY(awaitTask(m_db->removeApp(QStringLiteral("app-r"))) == 1);
        QVERIFY(QDir(QFileInfo(kept.first()).path()).removeRecursively());
    }

    void fullDiskLeavesNothing() {
        serveApp(QStringLiteral("app-7"), {{"url", fileUrl("big.exe")}});
        ScriptedResponse big;
        big.streamBytes = 4 << 20;
        serveInstaller(QStringLiteral("big.exe"), big);
        const QStringList folders = installFolders();
        // A file size limit makes writes fail as on a full disk.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit old{};
        getrlimit(RLIMIT_FSIZE, &old);
        rlimit limited = old;
        limited.rlim_cur = 1 << 20;
        setrlimit(RLIMIT_FSIZE, &limited);
        const auto failure = failureOf(m_notifier->install("app-7", "Big", "big", "K", "1.0.0"));
        setrlimit(RLIMIT_FSIZE, &old);

        QVERIFY(failure);
        QCOMPARE(failure->kind(), Error::Kind::File);
        QCOMPARE(installFolders(), folders);
        QVERIFY(!row("app-7"));
        QVERIFY(m_notifier->state().downloads().isEmpty());
    }

    void databaseFailureKeepsInstallerOnly() {
        // A database whose file is a directory cannot be opened.
        const QString notAFile = m_dir.filePath(QStringLiteral("db-is-a-dir"));
        QVERIFY(QDir().mkpath(notAFile));
        AppDatabase broken(notAFile);
        DownloadManager manager(m_api.get(), &broken);
        serveApp(QStringLiteral("app-8"), {{"url", fileUrl("db.exe")}});
        serveInstaller(QStringLiteral("db.exe"));

        const auto failure = failureOf(
            manager.downloadAndInstall("app-8", "Db", "db", std::nullopt, "K", {}, "1.0.0"));
        QVERIFY(failure);
        QCOMPARE(failure->kind(), Error::Kind::Database);
        QCOMPARE(keptInstallers(QStringLiteral("db-installer.exe")).size(), 1);
        QVERIFY(!row("app-8"));
        QTest::qWait(100);
        QVERIFY(starts().isEmpty());
    }
};

QTEST_GUILESS_MAIN(InstallFlowTest)
#include "InstallFlowTest.moc"
