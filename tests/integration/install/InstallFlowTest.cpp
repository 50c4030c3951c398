/*
 * Runs whole installs, updates, uninstalls, pauses and resumes through the real notifier, manager
 * and database, against a scripted HTTPS server on this machine. A test first registers its routes
 * (the address answer, then the file), then starts an install and checks four traces: the state
 * entries recorded from stateChanged, the requests the server received, the starts logged by a
 * recording installer, and the database row. The server, log, database and temporary folders
 * belong to one rig that lasts for the whole run. init() clears the server, the log and the signal
 * handlers before each test, but not rows or kept installers, so tests use ids and file names of
 * their own or delete what they leave.
 */
#include "AwaitTask.h"
#include "InstallRig.h"
#include "TestSupport.h"

#include "core/api/BandwidthLimit.h"
#include "core/db/InstalledAppsCompanion.h"
#include "core/platform/Paths.h"
#include "shared/providers/StoreConnection.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <atomic>

#include <csignal>
#include <filesystem>
#include <sys/resource.h>
#include <vector>

using namespace dovrek;
using namespace dovrek::test;
using namespace std::chrono_literals;

namespace {

// One recorded entry of the shared download state. recordSteps() fills both fields from the entry
// itself, while installersRunOneAtATime() stores the application's id in `status`, because there
// it matters who waited and not the text.
struct Step {
    double progress;
    QString status;
};

// One start of the recording installer.
struct Start {
    // The first word of a log record; tests read the file back through it to compare the bytes
    // that were started.
    QString path; // the file started
    QString name; // its file name
    // The remaining words, one per argument, so an argument that contains a space still counts as
    // one element when whole lists are compared.
    QStringList args;
};

} // namespace

// Qt Test runs the private slots as tests in the order they are declared: initTestCase() once,
// init() before each test and before each row of a data-driven one. A slot ending in _data
// supplies the rows for the test of the same name. A failing QVERIFY or QCOMPARE returns from its
// function at once, so cleanup placed after a check is skipped when that check fails; global
// settings are therefore mostly restored before the checks.
class InstallFlowTest : public QObject {
    Q_OBJECT

private:
    // Shared by all tests and started once in initTestCase(). Its installed rows and download
    // folders outlast a test, which matters when a test expects exactly one kept file or one row.
    InstallRig m_rig;
    // Whether the test server has given the first, broken-off answer.
    std::atomic<bool> m_firstServed = false;

    // The installers of that name kept in the folders downloads were put in.
    QStringList keptInstallers(const QString &name) const {
        // installFolders() gives names relative to the private temporary directory, so the full
        // path is put together here. The search covers folders left by earlier tests too: a check
        // for exactly one hit needs a file name no other test leaves behind, such as
        // "stream-installer.exe", which comes from the slug "stream".
        QStringList out;
        for (const QString &folder : m_rig.installFolders()) {
            const QString path = Paths::join({Paths::privateTempDir(), folder, name});
            if (QFileInfo::exists(path))
                out << path;
        }
        return out;
    }
    // The folder an application with this slug is expected to be installed to. The tests compare
    // it with both the registered path and the "/DIR=" argument, so the layout here has to match
    // what the manager builds.
    QString installDir(const QString &slug) const {
        return Paths::join({Paths::appSupportDir(), QStringLiteral("apps"), slug});
    }

    // GET /downloads/{id}/url answers with `answer`; the installer is served
    // under /files/{name}.
    void serveApp(const QString &appId, const QJsonObject &answer) {
        // The route has to exist before the install starts, since asking for the address is the
        // install's first request. A test can leave "filename" out of `answer` to get the name
        // derived from the slug.
        m_rig.server->on("GET", "/downloads/" + appId.toUtf8() + "/url",
                         ScriptedResponse::json(200, QJsonDocument(answer).toJson()));
    }
    // Gives an absolute address on the test server; badInputFailsCleanly() shows that relative
    // ones are refused.
    QString fileUrl(const QString &name) const {
        return m_rig.server->url(QStringLiteral("/files/") + name).toString();
    }
    void serveInstaller(const QString &name, ScriptedResponse response = {}) {
        // A response with a stream size keeps what the caller set up, which is either generated
        // bytes that are no program or a body it filled in itself. With a negative size the real
        // recording installer is put in, replacing any body already set; a test that needs another
        // body without streaming registers its route directly.
        if (response.streamBytes < 0)
            response.body = m_rig.installer;
        response.contentType = "application/octet-stream";
        m_rig.server->on("GET", "/files/" + name.toUtf8(), response);
    }

    // The installer starts recorded so far.
    QList<Start> starts() const {
        // Reads the log afresh on each call, so tests can poll it with QTRY_COMPARE. Removing the
        // log file starts the count again from zero, which init() does, and the end-to-end test
        // does once more before its uninstall.
        QList<Start> out;
        for (const QStringList &words : m_rig.startedFiles())
            out.append({words.first(), QFileInfo(words.first()).fileName(), words.mid(1)});
        return out;
    }

    // Waits for the database task and gives an empty optional when the application has no row; the
    // checks for "not registered" rest on that.
    std::optional<InstalledApp> row(const QString &appId) {
        return awaitTask(m_rig.db->getInstalledApp(appId));
    }

    // Records the entry of `appId` at every change of the shared state.
    void recordSteps(const QString &appId, QList<Step> *steps) {
        // `this` is the context object, which lets init() cut the connection by receiver. `steps`
        // points to a list on the test's stack, so the handler must not stay connected into the
        // next test.
        connect(m_rig.notifier.get(), &DownloadNotifier::stateChanged, this,
                [appId, steps](const DownloadState &state) {
                    // The state also changes when another application moves on or when this one's
                    // entry is removed at the end. Skipping those changes keeps the last recorded
                    // step the real final one, for example 1.0 "Installed!", instead of an empty
                    // default entry.
                    if (!state.contains(appId))
                        return;
                    const DownloadProgress entry = state.value(appId);
                    steps->append(Step{entry.progress, entry.status});
                });
    }

private slots:
    void initTestCase() {
        // An install directory with a space shows the "/DIR=" argument stays whole.
        const QString data = m_rig.dir.filePath(QStringLiteral("user data"));
        QVERIFY(QDir().mkpath(data));
        // Set before the rig starts, so that what start() derives from the data directory already
        // lies under the folder with the space. The end-to-end test confirms this by looking for a
        // space in the registered path.
        qputenv("XDG_DATA_HOME", QFile::encodeName(data));
        QVERIFY2(m_rig.start(), qPrintable(m_rig.error()));
    }

    // Gives each test and each data row a clean start: no routes or counted requests, no logged
    // starts, and no handler that still points to locals of the test before. Database rows and
    // temporary folders stay.
    void init() {
        m_rig.server->reset();
        QFile::remove(m_rig.log);
        disconnect(m_rig.notifier.get(), &DownloadNotifier::stateChanged, this, nullptr);
    }

    void freeAppInstalledEndToEnd() {
        // The URL and the answer's "filename" carry the same name here; fileNameRules() covers the
        // cases where they differ.
        serveApp(QStringLiteral("app-1"),
                 {{"url", fileUrl("NotesSetup.exe")}, {"filename", "NotesSetup.exe"}});
        serveInstaller(QStringLiteral("NotesSetup.exe"));
        QList<Step> steps;
        recordSteps(QStringLiteral("app-1"), &steps);

        // The licence key and version given here are expected back in the row unchanged. The
        // digest is optional, and giving it adds the 0.78 "Verifying checksum..." step.
        awaitTask(m_rig.notifier->install({.appId = QStringLiteral("app-1"),
                                           .appName = QStringLiteral("Notes"),
                                           .slug = QStringLiteral("notes"),
                                           .licenseKey = QStringLiteral("FREE"),
                                           .version = QStringLiteral("1.2.0"),
                                           .expectedChecksum = sha256Hex(m_rig.installer)}));

        // The steps in order, the download's reports between 0.05 and 0.75.
        QVERIFY(steps.size() >= 7);
        QCOMPARE(steps.first().progress, 0.0);
        QCOMPARE(steps.first().status, QStringLiteral("Fetching download URL..."));
        QCOMPARE(steps[1].progress, 0.05);
        QCOMPARE(steps[1].status, QStringLiteral("Downloading..."));
        // The four closing steps, counted from the end because the number of download reports
        // depends on timing. With the two opening steps and at least one download report this
        // makes the minimum of seven checked above.
        const QList<Step> tail = steps.mid(steps.size() - 4);
        // Registered only once the installer has run to success.
        const QList<Step> expectedTail = {{0.78, "Verifying checksum..."},
                                          {0.82, "Installing..."},
                                          {0.95, "Registering..."},
                                          {1.0, "Installed!"}};
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(tail[i].progress, expectedTail[i].progress);
            QCOMPARE(tail[i].status, expectedTail[i].status);
        }
        // Starts at the value of the "Downloading..." step, so the first report may equal 0.05 but
        // not fall below it.
        double last = 0.05;
        // Leaves out the two opening and four closing steps: of 10 steps, mid(2, 4) gives indexes
        // 2 to 5. Each report must be no lower than the one before and stay within the download's
        // share of the bar.
        for (const Step &s : steps.mid(2, steps.size() - 6)) {
            QVERIFY(s.progress >= last && s.progress <= 0.75);
            QVERIFY(s.status.startsWith(QLatin1String("Downloading... ")) &&
                    s.status.endsWith(QLatin1String(" MB")));
            last = s.progress;
        }
        // The last report has to reach the top of the download's share exactly; a bar that stopped
        // short of it and then jumped to 0.78 would fail here.
        QCOMPARE(last, 0.75);
        // When the awaited install ends, its entry and its job are already gone, so a caller finds
        // nothing left over for this id.
        QVERIFY(m_rig.notifier->state().downloads().isEmpty());
        QVERIFY(!m_rig.notifier->job(QStringLiteral("app-1")));

        const auto registered = row(QStringLiteral("app-1"));
        QVERIFY(registered);
        QCOMPARE(registered->appSlug, QStringLiteral("notes"));
        QCOMPARE(registered->appName, QStringLiteral("Notes"));
        QCOMPARE(registered->version, QStringLiteral("1.2.0"));
        QCOMPARE(registered->installedPath, installDir(QStringLiteral("notes")));
        QVERIFY(registered->installedPath.contains(u' '));
        QCOMPARE(registered->licenseKey, QStringLiteral("FREE"));
        QVERIFY(!registered->hasUpdate);
        // The distance is taken without its sign, and a minute of slack covers the time the
        // install itself needs.
        QVERIFY(qAbs(registered->installedAt.secsTo(QDateTime::currentDateTime())) < 60);

        // The real installer got exactly the three arguments and had made its
        // folder by the time the install ended.
        QCOMPARE(starts().size(), 1);
        QCOMPARE(starts().first().name, QStringLiteral("NotesSetup.exe"));
        // Comparing the whole list checks order and count as well. The directory contains a space,
        // so a "/DIR=" argument that was split would give more than three elements.
        QCOMPARE(starts().first().args,
                 (QStringList{"/SILENT", "/NORESTART", "/DIR=" + installDir("notes")}));
        // The installer stays where it was started from, executable.
        const QString installer = starts().first().path;
        // The file has to survive the install unchanged, since a started installer may still be
        // reading from it.
        QCOMPARE(readFile(installer), m_rig.installer);
        QVERIFY(QFileInfo(installer).isExecutable());
        QVERIFY(QFile::exists(Paths::join(installDir("notes"), "uninstall.exe")));

        // Uninstall runs its uninstaller, which removes the folder, and the row goes.
        QFile::remove(m_rig.log);
        // The log was emptied just before, so the single start found next is the uninstaller's and
        // not the installer's from above.
        awaitTask(m_rig.manager->uninstall(QStringLiteral("app-1"), installDir("notes")));
        QCOMPARE(starts().size(), 1);
        QCOMPARE(starts().first().name, QStringLiteral("uninstall.exe"));
        QCOMPARE(starts().first().args, QStringList{"/SILENT"});
        QVERIFY(!QFileInfo::exists(installDir("notes")));
        QVERIFY(!row(QStringLiteral("app-1")));
    }

    // Two cases on one folder. Without an uninstall.exe the row is removed and nothing is started;
    // with one that cannot be started the uninstall fails and the row stays, so the user can try
    // again. The second case uses the folder that the first one leaves behind.
    void uninstallWithoutUninstaller() {
        awaitTask(m_rig.db->upsertApp(InstalledAppsCompanion::registration(
            "app-u", "plain", "Plain", "1.0.0", installDir("plain"), "FREE",
            QDateTime::currentDateTime())));
        QVERIFY(QDir().mkpath(installDir("plain")));
        awaitTask(m_rig.manager->uninstall(QStringLiteral("app-u"), installDir("plain")));
        QVERIFY(!row(QStringLiteral("app-u")));
        QVERIFY(QFileInfo::exists(installDir("plain"))); // the client leaves the folder alone
        QVERIFY(starts().isEmpty());

        // An uninstaller that cannot run fails the uninstall and keeps the row.
        awaitTask(m_rig.db->upsertApp(InstalledAppsCompanion::registration(
            "app-u", "plain", "Plain", "1.0.0", installDir("plain"), "FREE",
            QDateTime::currentDateTime())));
        // The file is created empty and without execute permission, so it is found but its start
        // fails. That tells "no uninstaller", which succeeds, apart from "an uninstaller that does
        // not run", which is an error of kind Process.
        QFile broken(Paths::join(installDir("plain"), "uninstall.exe"));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.close(); // not executable
        const auto failure = failureOf(m_rig.manager->uninstall("app-u", installDir("plain")));
        QVERIFY(failure);
        QCOMPARE(failure->kind(), Error::Kind::Process);
        QVERIFY(row("app-u"));
        // The failed uninstall kept the row on purpose, so the test has to remove it.
        awaitTask(m_rig.db->removeApp("app-u"));
    }

    // The stored name is the last component of the server's name, with both slash and backslash as
    // separators, whatever the platform. Without a name it is the slug plus "-installer.exe", so
    // "tools" gives "tools-installer.exe".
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
        // The file is served as "blob", a name that appears in no expected result, so a stored
        // name taken from the URL instead of from the answer would show.
        QJsonObject answer{{"url", fileUrl("blob")}};
        if (!filename.isNull())
            answer.insert("filename", filename.toString());
        serveApp(QStringLiteral("app-2"), answer);
        serveInstaller(QStringLiteral("blob"));
        QList<Step> steps;
        recordSteps(QStringLiteral("app-2"), &steps);

        awaitTask(m_rig.notifier->install({.appId = "app-2",
                                           .appName = "Tools",
                                           .slug = "tools",
                                           .licenseKey = "FREE",
                                           .version = "2.0.0"}));
        // Without an expected digest, the download is followed by "Installing...".
        QCOMPARE(steps.at(steps.size() - 3).progress, 0.82);
        // Counted from the end: 1.0, 0.95, 0.82, then 0.75. The last download report stands
        // directly before "Installing..." because no digest was given and the 0.78 step is left
        // out.
        QCOMPARE(steps.at(steps.size() - 4).progress, 0.75);
        QTRY_COMPARE(starts().size(), 1);
        QCOMPARE(starts().first().name, stored);
        QCOMPARE(readFile(starts().first().path), m_rig.installer);
    }

    // With no announced length there is no fraction to show, so the bar stays at 0.05 until the
    // installer's turn. The served bytes are a generated pattern, which also covers the case of a
    // download that succeeds and a start that fails.
    void sizeNotAnnouncedStaysAtStart() {
        serveApp(QStringLiteral("app-3"), {{"url", fileUrl("stream.exe")}});
        // Slow enough for Qt's progress events (at most one per 100 ms) to
        // report the missing size before the last one, which states the size
        // received.
        ScriptedResponse streamed;
        // 1 MiB in pieces of 32 KiB makes 32 pieces, and with 20 ms between them the transfer
        // takes about 640 ms, long enough for several progress events.
        streamed.streamBytes = 1 << 20;
        streamed.chunkBytes = 32 * 1024;
        streamed.chunkDelayMs = 20;
        streamed.announceLength = false;
        serveInstaller(QStringLiteral("stream.exe"), streamed);
        QList<Step> steps;
        recordSteps(QStringLiteral("app-3"), &steps);

        // The streamed pattern is not a program: the start fails, and nothing
        // is registered.
        const auto failure = failureOf(m_rig.notifier->install({.appId = "app-3",
                                                                .appName = "Stream",
                                                                .slug = "stream",
                                                                .licenseKey = "K",
                                                                .version = "1.0.0"}));
        QVERIFY(failure);
        QCOMPARE(failure->kind(), Error::Kind::Process);
        // The entries are 0.0, 0.05 and 0.82. Reports without a size add none in between, and 0.78
        // is missing because the request has no digest.
        QCOMPARE(steps.size(), 3);
        QCOMPARE(steps[1].progress, 0.05);
        QCOMPARE(steps[2].progress, 0.82);
        QCOMPARE(steps[2].status, QStringLiteral("Installing..."));
        // The answer carried no "filename", so the name comes from the slug. The file is kept
        // although its start failed, and all 1048576 bytes must be there.
        const QStringList kept = keptInstallers(QStringLiteral("stream-installer.exe"));
        QCOMPARE(kept.size(), 1);
        QCOMPARE(QFileInfo(kept.first()).size(), qint64(1 << 20));
        QVERIFY(!row(QStringLiteral("app-3")));
        QVERIFY(m_rig.notifier->state().downloads().isEmpty());
    }

    // The digest is the right one except for its letter case, so this fixes the rule that digests
    // are compared exactly, in lower case. A mismatch deletes the download with its folder, while
    // a failed start keeps it.
    void upperCaseChecksumFails() {
        serveApp(QStringLiteral("app-4"), {{"url", fileUrl("Sum.exe")}, {"filename", "Sum.exe"}});
        serveInstaller(QStringLiteral("Sum.exe"));
        // Taken before the install; an equal list afterwards shows that the folder created for
        // this download is gone and that no other was touched.
        const QStringList folders = m_rig.installFolders();
        const auto failure = failureOf(
            m_rig.notifier->install({.appId = "app-4",
                                     .appName = "Sum",
                                     .slug = "sum",
                                     .licenseKey = "FREE",
                                     .version = "1.0.0",
                                     .expectedChecksum = sha256Hex(m_rig.installer).toUpper()}));
        QVERIFY(failure);
        QCOMPARE(failure->message(),
                 QStringLiteral("Checksum mismatch — download may be corrupted"));
        QCOMPARE(m_rig.installFolders(), folders); // the file went with its folder
        QVERIFY(!row(QStringLiteral("app-4")));
        QVERIFY(m_rig.notifier->state().downloads().isEmpty());
        // That something does not happen cannot be polled for, so an installer started by mistake
        // gets 100 ms to write its log record before the log is checked.
        QTest::qWait(100);
        QVERIFY(starts().isEmpty());
    }

    // An install over an existing row replaces its version and licence key and clears both parts
    // of the update mark, the flag and the latest version. If either stayed, the application would
    // go on offering an update it already has.
    void reinstallClearsUpdateMark() {
        awaitTask(m_rig.db->upsertApp(InstalledAppsCompanion::registration(
            "app-5", "paint", "Paint", "1.0.0", installDir("paint"), "OLD-KEY",
            QDateTime::currentDateTime().addDays(-3))));
        // The result is the number of rows marked; 1 proves that the row was there and that the
        // test starts from a marked application.
        QCOMPARE(awaitTask(m_rig.db->markHasUpdate("app-5", "1.1.0")), 1);
        QVERIFY(row("app-5")->hasUpdate);

        serveApp(QStringLiteral("app-5"), {{"url", fileUrl("paint.exe")}});
        serveInstaller(QStringLiteral("paint.exe"));
        awaitTask(m_rig.notifier->install({.appId = "app-5",
                                           .appName = "Paint",
                                           .slug = "paint",
                                           .licenseKey = "NEW-KEY",
                                           .version = "1.1.0"}));
        const auto after = row("app-5");
        QVERIFY(after);
        QVERIFY(!after->hasUpdate);
        QCOMPARE(after->latestVersion, std::nullopt);
        QCOMPARE(after->version, QStringLiteral("1.1.0"));
        QCOMPARE(after->licenseKey, QStringLiteral("NEW-KEY"));
        QTRY_COMPARE(starts().size(), 1);
    }

    // Cancels in the middle of the transfer, from inside a stateChanged handler, so cancel() has
    // to cope with being called while the notifier is reporting. Afterwards the folder, the entry,
    // the job and the row must all be absent.
    void cancelStopsEverything() {
        serveApp(QStringLiteral("app-6"), {{"url", fileUrl("slow.exe")}});
        ScriptedResponse slow;
        // 8 MiB in pieces of 64 KiB with 20 ms between them takes about 2.5 seconds, so the first
        // sized report comes long before the end and the cancel meets a running download.
        slow.streamBytes = 8 << 20;
        slow.chunkBytes = 64 * 1024;
        slow.chunkDelayMs = 20;
        serveInstaller(QStringLiteral("slow.exe"), slow);
        QSignalSpy jobs(m_rig.notifier.get(), &DownloadNotifier::jobsChanged);
        const QStringList folders = m_rig.installFolders();
        // Cancel at the first report of the download with a size.
        bool cancelled = false;
        connect(m_rig.notifier.get(), &DownloadNotifier::stateChanged, this,
                [this, &cancelled](const DownloadState &state) {
                    // Progress above 0.05 means bytes have been counted against a known size. Once
                    // a cancel has been accepted, `cancelled` keeps later reports from asking
                    // again.
                    if (!cancelled && state.value("app-6").progress > 0.05)
                        cancelled = m_rig.notifier->cancel("app-6");
                });

        const auto failure = failureOf(m_rig.notifier->install({.appId = "app-6",
                                                                .appName = "Slow",
                                                                .slug = "slow",
                                                                .licenseKey = "K",
                                                                .version = "1.0.0"}));
        QVERIFY(failure);
        QVERIFY(cancelled);
        QCOMPARE(failure->kind(), Error::Kind::Cancelled);
        QCOMPARE(m_rig.installFolders(), folders);
        QVERIFY(!row("app-6"));
        QVERIFY(m_rig.notifier->state().downloads().isEmpty());
        QCOMPARE(jobs.size(), 2); // added, removed
        // The job is gone, so a second cancel has nothing to act on and says so by returning
        // false.
        QVERIFY(!m_rig.notifier->cancel("app-6"));
    }

    // Two installs run side by side in one shared state, and a change to one must not drop the
    // other's entry. It also checks that an id can be installing only once at a time.
    void parallelInstallsKeepBothEntries() {
        ScriptedResponse slow;
        // 2 MiB in 32 pieces at 10 ms each keeps both transfers running for about a third of a
        // second, long enough for many changes with both entries present.
        slow.streamBytes = 2 << 20;
        slow.chunkBytes = 64 * 1024;
        slow.chunkDelayMs = 10;
        for (const QString id : {"p-1", "p-2"}) {
            serveApp(id, {{"url", fileUrl(id + ".bin")}});
            serveInstaller(id + ".bin", slow);
        }
        int bothSeen = 0;
        connect(m_rig.notifier.get(), &DownloadNotifier::stateChanged, this,
                [&bothSeen](const DownloadState &state) {
                    if (state.contains("p-1") && state.contains("p-2"))
                        ++bothSeen;
                });
        // A QCoro task starts running when it is created, not when it is awaited. Both installs
        // are therefore under way while their tasks are just held here, and the refused third call
        // below meets the first one still active.
        auto first = m_rig.notifier->install({.appId = "p-1",
                                              .appName = "One",
                                              .slug = "one",
                                              .licenseKey = "K1",
                                              .version = "1.0.0"});
        auto second = m_rig.notifier->install({.appId = "p-2",
                                               .appName = "Two",
                                               .slug = "two",
                                               .licenseKey = "K2",
                                               .version = "1.0.0"});
        // A second install of an application still installing is refused.
        const auto again = failureOf(m_rig.notifier->install({.appId = "p-1",
                                                              .appName = "One",
                                                              .slug = "one",
                                                              .licenseKey = "K1",
                                                              .version = "1.0.0"}));
        QVERIFY(again);
        // The refusal is a Validation error and must leave the running install alone; the first
        // task still ends in its own way below.
        QCOMPARE(again->kind(), Error::Kind::Validation);

        // The streamed bytes are no program; both fail at the start, and
        // neither is registered.
        QCOMPARE(failureOf(std::move(first))->kind(), Error::Kind::Process);
        QCOMPARE(failureOf(std::move(second))->kind(), Error::Kind::Process);
        // Counts the changes where both ids were present. Downloads that ran one after the other,
        // or entries that overwrote each other, would not reach such a number.
        QVERIFY(bothSeen > 10);
        QVERIFY(m_rig.notifier->state().downloads().isEmpty());
        QVERIFY(!row("p-1"));
        QVERIFY(!row("p-2"));
        const QStringList kept = keptInstallers(QStringLiteral("two-installer.exe"));
        QCOMPARE(kept.size(), 1);
        QCOMPARE(QFileInfo(kept.first()).size(), qint64(2 << 20));
    }

    // Covers the folder rules: each install gets a new private folder, so equal file names cannot
    // collide, and leftovers of earlier installs are removed by age. The age has to be considered
    // because an installer started earlier may still be running from its folder.
    void installersKeepToPrivateFolders() {
        // Folders of earlier installs: one from two days ago goes, a recent one
        // (its installer may still run) stays.
        const QString stale =
            Paths::join(Paths::privateTempDir(), QStringLiteral("dovrek-install-old"));
        const QString recent =
            Paths::join(Paths::privateTempDir(), QStringLiteral("dovrek-install-new"));
        // Each folder gets a file, so removing the old one has to work on a folder that is not
        // empty. The files are created before the times are set, because creating a file changes
        // its folder's modification time.
        for (const QString &dir : {stale, recent}) {
            QVERIFY(QDir().mkpath(dir));
            QFile leftover(Paths::join(dir, QStringLiteral("setup.exe")));
            QVERIFY(leftover.open(QIODevice::WriteOnly));
        }
        const auto now = std::filesystem::file_time_type::clock::now();
        // 48 hours lies on the side that is removed and 1 hour on the side that is kept. The test
        // says nothing about where between the two the limit is.
        std::filesystem::last_write_time(stale.toStdString(), now - 48h);
        std::filesystem::last_write_time(recent.toStdString(), now - 1h);

        // Two applications whose installers are both "setup.exe", downloading
        // at the same time: the first one's answer comes last.
        const QByteArray other = m_rig.installer + QByteArray(4096, '\0'); // still runs
        serveApp(QStringLiteral("s-1"), {{"url", fileUrl("one")}, {"filename", "setup.exe"}});
        serveApp(QStringLiteral("s-2"), {{"url", fileUrl("two")}, {"filename", "setup.exe"}});
        // The 300 ms delay lets the second application's file arrive first, although it was asked
        // for second. With a shared folder the later answer would then replace the other's
        // "setup.exe".
        ScriptedResponse late;
        late.delayMs = 300;
        serveInstaller(QStringLiteral("one"), late);
        // Registered directly and not through serveInstaller(), which would replace this body with
        // the plain installer because no stream size is set.
        ScriptedResponse second;
        second.body = other;
        second.contentType = "application/octet-stream";
        m_rig.server->on("GET", "/files/two", second);
        auto first = m_rig.notifier->install({.appId = "s-1",
                                              .appName = "One",
                                              .slug = "one",
                                              .licenseKey = "K",
                                              .version = "1.0.0",
                                              .expectedChecksum = sha256Hex(m_rig.installer)});
        auto next = m_rig.notifier->install({.appId = "s-2",
                                             .appName = "Two",
                                             .slug = "two",
                                             .licenseKey = "K",
                                             .version = "1.0.0",
                                             .expectedChecksum = sha256Hex(other)});
        awaitTask(std::move(first));
        awaitTask(std::move(next));

        // Each started its own bytes from a folder of its own that only the
        // user can enter, under the server's file name.
        QTRY_COMPARE(starts().size(), 2);
        // Keyed by the "/DIR=" argument, the last one of each start. It tells which application a
        // start belongs to, so the check does not depend on which installer ran first.
        const QMap<QString, QByteArray> expected{{"/DIR=" + installDir("one"), m_rig.installer},
                                                 {"/DIR=" + installDir("two"), other}};
        // Links in the path are resolved here, so that the comparison is with the real directory
        // that holds the started file's folder.
        const QString temp = QFileInfo(Paths::privateTempDir()).canonicalFilePath();
        QStringList folders;
        for (const Start &start : starts()) {
            QCOMPARE(start.name, QStringLiteral("setup.exe"));
            QCOMPARE(readFile(start.path), expected.value(start.args.last()));
            const QFileInfo folder(QFileInfo(start.path).path());
            QCOMPARE(folder.path(), temp);
            // The permissions must be exactly read, write and enter for the owner (0700); any bit
            // for group or others fails the comparison.
            QVERIFY(std::filesystem::status(folder.filePath().toStdString()).permissions() ==
                    std::filesystem::perms::owner_all);
            folders << folder.filePath();
        }
        QVERIFY(folders.first() != folders.last());
        QVERIFY(!QFileInfo::exists(stale));
        QVERIFY(QFileInfo::exists(recent));
        // The recent folder was rightly left alone by the cleanup, so the test removes it along
        // with the two rows.
        QVERIFY(QDir(recent).removeRecursively());
        awaitTask(m_rig.db->removeApp("s-1"));
        awaitTask(m_rig.db->removeApp("s-2"));
    }

    // Each row is an answer or a slug that must be refused with an error of the given kind. The
    // kind travels as an int, which Qt Test can store in a column and print without further
    // registration.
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
        // Plain http is refused as bad input, before any connection is tried: a connection attempt
        // to this address would end in another kind than Validation.
        QTest::newRow("http address") << QByteArray("{\"url\":\"http://127.0.0.1:1/x.exe\"}") << 200
                                      << "bad" << int(Error::Kind::Validation);
        QTest::newRow("relative address") << QByteArray(R"({"url":"/files/x.exe"})") << 200 << "bad"
                                          << int(Error::Kind::Validation);
        // The last component of "a/.." is "..", which would name the parent folder, so taking the
        // last component is not enough and the result has to be checked as well.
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
        m_rig.server->on("GET", "/downloads/bad/url", ScriptedResponse::json(status, answer));
        // Lists all entries of the temporary directory, not just the install folders, so a stray
        // file would show up as well.
        const QStringList before =
            QDir(Paths::privateTempDir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

        const auto failure = failureOf(m_rig.notifier->install({.appId = "bad",
                                                                .appName = "Bad",
                                                                .slug = slug,
                                                                .licenseKey = "K",
                                                                .version = "1.0.0"}));
        QVERIFY(failure);
        QCOMPARE(int(failure->kind()), kind);
        QVERIFY(!failure->message().isEmpty());
        QCOMPARE(QDir(Paths::privateTempDir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 before);
        QVERIFY(!row("bad"));
        QVERIFY(m_rig.notifier->state().downloads().isEmpty());
        // Nothing but the address request ever left (and not even that for a bad slug).
        for (const ReceivedRequest &r : m_rig.server->requests())
            QCOMPARE(r.path, QByteArray("/downloads/bad/url"));
        // The two slug rows are served "{}", which would end in a Validation error too because it
        // has no url. The empty request list is what proves that the slug was refused first,
        // before the server was asked.
        if (slug != QLatin1String("bad"))
            QVERIFY(m_rig.server->requests().isEmpty());
    }

    // In each row the first answer breaks off, so `gets` counts that request and those after it: 2
    // when the second request finishes the job, with the rest or with the whole file, and 3 when
    // the second answer had to be thrown away.
    void interruptedDownloadResumes_data() {
        QTest::addColumn<QByteArray>("validator"); // header of the first answer, "" for none
        QTest::addColumn<QString>("server");       // what the server does with the Range
        QTest::addColumn<int>("gets");             // requests for the file in all
        QTest::addColumn<bool>("resumed");         // the second one asked for the rest
        QTest::newRow("ETag, server sends the rest") << QByteArray("etag") << "resume" << 2 << true;
        QTest::newRow("Last-Modified, server sends the rest")
            << QByteArray("last-modified") << "resume" << 2 << true;
        // A server that ignores Range sends the whole file again: the kept
        // part is dropped and the digest starts over.
        QTest::newRow("server sends it all again") << QByteArray("etag") << "whole" << 2 << true;
        // Changed between the tries, and the server sees it by If-Range.
        QTest::newRow("file changed, If-Range honoured")
            << QByteArray("etag") << "changed" << 2 << true;
        // Changed, and the server ignores If-Range: the part's total is not
        // the first answer's, so the download starts over.
        QTest::newRow("file changed, If-Range ignored")
            << QByteArray("etag") << "changed-ignoring" << 3 << true;
        // Nothing tells whether the file is still the same: start over.
        QTest::newRow("no validator") << QByteArray() << "resume" << 2 << false;
    }
    // A download cut off half way resumes with a Range request on the next
    // try, asking If-Range with the first answer's validator; the digest
    // covers the whole file (the kept part is hashed first), and a file that
    // changed meanwhile is never spliced.
    void interruptedDownloadResumes() {
        QFETCH(QByteArray, validator);
        QFETCH(QString, server);
        QFETCH(int, gets);
        QFETCH(bool, resumed);
        // 3145728 bytes in all, with the connection cut after 1228800. The kept part is smaller
        // than the cut if the last bytes sent were not stored any more, so the test accepts a
        // resume offset from 1 up to the cut.
        constexpr qint64 total = 3 * 1024 * 1024;
        constexpr qint64 cut = 1200 * 1024;
        const QByteArray file = TestHttpsServer::patternBytes(0, total);
        // The file as changed on the server: other bytes, and for the server
        // that ignores If-Range another size too.
        QByteArray changed = file;
        // XOR with a constant other than zero changes each byte, so a file spliced from old and
        // new bytes cannot match either digest. The length stays the same, which leaves If-Range
        // as the only sign of the change in the "changed" row.
        for (char &c : changed)
            c = char(c ^ 0x5a);
        // The larger size makes the total in the partial answer 3149824 instead of 3145728. That
        // difference is what the client can notice when the server pays no attention to If-Range.
        if (server == QLatin1String("changed-ignoring"))
            changed += QByteArray(4096, 'x');
        const bool changes = server.startsWith(QLatin1String("changed"));
        const QByteArray expected = changes ? changed : file;
        // The value sent with the first answer and expected back in If-Range. In the row without a
        // validator it is computed but never sent.
        const QByteArray firstTag = validator == "etag"
                                        ? QByteArray("\"v1\"")
                                        : QByteArray("Tue, 15 Dec 2026 10:00:00 GMT");
        serveApp(QStringLiteral("app-r"), {{"url", fileUrl("resume.exe")}});
        // The handler copies the test's locals, since the route stays registered after the test
        // returns, until init() resets the server.
        m_rig.server->on("GET", "/files/resume.exe", [=, this](const ReceivedRequest &r) {
            ScriptedResponse answer;
            answer.contentType = "application/octet-stream";
            // A missing Range alone does not mark the first request, because a download that
            // starts over sends none either. The flag does, and exchange() lets just one request
            // take the broken answer.
            const bool first = r.header("range").isEmpty() && !m_firstServed.exchange(true);
            if (first) {
                // The first answer breaks off.
                answer.streamBytes = total;
                answer.dropAfterBytes = cut;
                if (!validator.isEmpty())
                    answer.headers.append({validator, firstTag});
                return answer;
            }
            const QByteArray current = changes ? changed : file;
            // A changed file comes with a new validator, "v2", so the If-Range of a resuming
            // client, which still says "v1", no longer matches.
            if (!validator.isEmpty())
                answer.headers.append({validator, changes ? QByteArray("\"v2\"") : firstTag});
            if (r.header("range").isEmpty()) {
                answer.body = current;
                return answer;
            }
            // The condition the server uses to refuse a partial answer. It is looked at only for
            // the "changed" server; "changed-ignoring" skips it on purpose and falls through to
            // the 206 below.
            const bool stale = r.header("if-range") != firstTag || changes;
            if (server == QLatin1String("whole") || (server == QLatin1String("changed") && stale)) {
                answer.body = current;
                // Keeps the test server from cutting the body to the requested range, so the
                // client asks for the rest but gets the whole file.
                answer.ignoreRange = true;
                return answer;
            }
            // The test server cuts the body to the asked range itself.
            answer.status = 206;
            // The "changed-ignoring" server gets here too and sends a part of the changed file,
            // which must not be appended to the bytes already kept.
            answer.body = current;
            return answer;
        });
        // The member outlives a data row; without this reset the second row's first request would
        // be answered in full and nothing would be resumed.
        m_firstServed = false;
        QList<Step> steps;
        recordSteps(QStringLiteral("app-r"), &steps);

        // The file is not a program: the install gets as far as starting it,
        // after the digest was checked.
        const auto failure =
            failureOf(m_rig.notifier->install({.appId = "app-r",
                                               .appName = "Resumed",
                                               .slug = "resumed",
                                               .licenseKey = "FREE",
                                               .version = "1.0.0",
                                               .expectedChecksum = sha256Hex(expected)}));
        QVERIFY(failure);
        // A start that fails proves that the digest of the assembled file was accepted, because a
        // mismatch ends the install before anything is started.
        QVERIFY2(failure->kind() == Error::Kind::Process, failure->what());
        QVERIFY(!row("app-r"));
        const QList<ReceivedRequest> requests = m_rig.server->requests("GET", "/files/resume.exe");
        QCOMPARE(requests.size(), gets);
        QVERIFY(requests[0].header("range").isEmpty());
        const QByteArray range = requests[1].header("range");
        if (resumed) {
            QVERIFY2(range.startsWith("bytes=") && range.endsWith('-'), range.constData());
            // Takes the number between "bytes=" (6 characters) and the closing dash:
            // "bytes=1228800-" has 14 characters, so mid(6, 7) gives "1228800".
            const qint64 from = range.mid(6, range.size() - 7).toLongLong();
            QVERIFY2(from > 0 && from <= cut, range.constData());
            QCOMPARE(requests[1].header("if-range"), firstTag);
        } else {
            QVERIFY2(range.isEmpty(), range.constData());
        }
        // The one that started over asked for the whole file.
        if (gets == 3)
            QVERIFY(requests[2].header("range").isEmpty());
        // The kept file is compared byte by byte as well, so the result does not rest on the
        // client's own digest check alone.
        const QStringList kept = keptInstallers(QStringLiteral("resumed-installer.exe"));
        QCOMPARE(kept.size(), 1);
        QVERIFY(readFile(kept.first()) == expected);
        // Progress counts the whole file across the tries: it never goes back
        // unless the download started over.
        QVERIFY(!steps.isEmpty());
        // The condition is part of the loop, so the check applies to the two rows that really
        // continue. In the others the kept bytes are dropped and progress may fall back.
        for (qsizetype i = 1; server == QLatin1String("resume") && resumed && i < steps.size(); ++i)
            QVERIFY2(steps[i].progress >= steps[i - 1].progress, qPrintable(steps[i].status));
        QVERIFY(steps.last().progress >= 0.78);
        // Each row leaves a file of the same name, so without this removal the next row would find
        // two kept installers.
        QVERIFY(QDir(QFileInfo(kept.first()).path()).removeRecursively());
    }

    // The part kept from a try is hashed on the download's own thread, not
    // the caller's (a large part would freeze the window).
    void keptPartIsHashedOffTheCallersThread() {
        constexpr qint64 total = 2 * 1024 * 1024;
        m_rig.server->on("GET", "/files/kept.bin", [this](const ReceivedRequest &r) {
            ScriptedResponse answer;
            answer.contentType = "application/octet-stream";
            answer.headers.append({QByteArray("etag"), QByteArray("\"k1\"")});
            // The same trick as in the test above: the first request without a Range gets half of
            // the file, 1 MiB, and then the connection is cut.
            if (r.header("range").isEmpty() && !m_firstServed.exchange(true)) {
                answer.streamBytes = total;
                answer.dropAfterBytes = total / 2;
            } else {
                // A request with a Range is answered 206 with the rest, and one without gets the
                // whole file, so the download can finish either way.
                answer.status = r.header("range").isEmpty() ? 200 : 206;
                answer.body = TestHttpsServer::patternBytes(0, total);
            }
            return answer;
        });
        m_firstServed = false;
        const QString target = m_rig.dir.filePath(QStringLiteral("kept.bin"));
        QThread *caller = QThread::currentThread();
        // Held by a shared pointer that the callback copies, and atomic because the callback may
        // run on a thread other than this one.
        auto bytesOnCaller = std::make_shared<std::atomic<qint64>>(0);
        DownloadOptions options;
        options.resume = true;
        // The first call leaves in this object what the second one needs to continue. `options` is
        // passed to both calls, and through the shared pointer they see the same state.
        options.resumeState = std::make_shared<DownloadResume>();
        options.onData = [caller, bytesOnCaller](QByteArrayView chunk) {
            if (QThread::currentThread() == caller)
                *bytesOnCaller += chunk.size();
        };
        // Here one broken connection ends the call with an error: download() itself does not try
        // again. The repeated requests seen in the install tests are made by the code above it.
        QVERIFY(failureOf(m_rig.api->download(QUrl(fileUrl("kept.bin")), target, options)));
        // Unfinished bytes lie beside the target under the added ".part". The check makes sure
        // there is something to hash when the second call starts.
        QVERIFY(QFileInfo(target + ".part").size() > 0);
        awaitTask(m_rig.api->download(QUrl(fileUrl("kept.bin")), target, options));
        QCOMPARE(readFile(target), TestHttpsServer::patternBytes(0, total));
        QCOMPARE(bytesOnCaller->load(), qint64(0));
    }

    // A write that fails during the download must end as a File error, with the partial file, its
    // folder and the state entry removed.
    void fullDiskLeavesNothing() {
        serveApp(QStringLiteral("app-7"), {{"url", fileUrl("big.exe")}});
        ScriptedResponse big;
        big.streamBytes = 4 << 20;
        serveInstaller(QStringLiteral("big.exe"), big);
        const QStringList folders = m_rig.installFolders();
        // A file size limit makes writes fail as on a full disk.
        std::signal(SIGXFSZ, SIG_IGN);
        // With SIGXFSZ ignored, a write beyond the limit returns an error; the signal's default
        // action would end the whole test process.
        rlimit old{};
        getrlimit(RLIMIT_FSIZE, &old);
        rlimit limited = old;
        // Just the soft limit is lowered, to 1 MiB, a quarter of the 4 MiB served. The hard limit
        // stays as it was, so the process is allowed to raise the soft one again.
        limited.rlim_cur = 1 << 20;
        setrlimit(RLIMIT_FSIZE, &limited);
        const auto failure = failureOf(m_rig.notifier->install({.appId = "app-7",
                                                                .appName = "Big",
                                                                .slug = "big",
                                                                .licenseKey = "K",
                                                                .version = "1.0.0"}));
        // Restored before the first check, since a failing check returns at once and would leave
        // the limit in force for all later tests.
        setrlimit(RLIMIT_FSIZE, &old);

        QVERIFY(failure);
        QCOMPARE(failure->kind(), Error::Kind::File);
        QCOMPARE(m_rig.installFolders(), folders);
        QVERIFY(!row("app-7"));
        QVERIFY(m_rig.notifier->state().downloads().isEmpty());
    }

    // Shows the order of the last two steps: the installer runs first and the row is written
    // afterwards. A failure of the second cannot undo the first, so the error is reported while
    // the installer file stays.
    void databaseFailureKeepsInstallerOnly() {
        // A database whose file is a directory cannot be opened.
        const QString notAFile = m_rig.dir.filePath(QStringLiteral("db-is-a-dir"));
        QVERIFY(QDir().mkpath(notAFile));
        // A database and manager of the test's own, sharing the rig's API client. The rig's
        // database stays usable, and row() below still reads from that one.
        AppDatabase broken(notAFile);
        DownloadManager manager(m_rig.api.get(), &broken);
        serveApp(QStringLiteral("app-8"), {{"url", fileUrl("db.exe")}});
        serveInstaller(QStringLiteral("db.exe"));

        // The installer has run by the time the row is written.
        const auto failure = failureOf(manager.downloadAndInstall({.appId = "app-8",
                                                                   .appName = "Db",
                                                                   .slug = "db",
                                                                   .licenseKey = "K",
                                                                   .version = "1.0.0"},
                                                                  {}));
        QVERIFY(failure);
        QCOMPARE(failure->kind(), Error::Kind::Database);
        QCOMPARE(keptInstallers(QStringLiteral("db-installer.exe")).size(), 1);
        QVERIFY(!row("app-8"));
        QCOMPARE(starts().size(), 1);
    }

    // An installer that fails leaves the database as it was: an update keeps
    // the old version and its mark. (Windows' wider codes are read by
    // DownloadManager::installerSucceeded, tested on its own.)
    void installerExitCodeDecides_data() {
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<bool>("succeeds");
        QTest::newRow("success") << 0 << true;
        QTest::newRow("failure") << 1 << false;
        QTest::newRow("another failure") << 2 << false;
    }
    // Runs an update over a marked row and lets the installer end with the given code. Zero
    // registers the new version; another code is a Process error and leaves version and mark
    // untouched.
    void installerExitCodeDecides() {
        QFETCH(int, exitCode);
        QFETCH(bool, succeeds);
        awaitTask(m_rig.db->upsertApp(InstalledAppsCompanion::registration(
            "app-x", "exit", "Exit", "1.0.0", installDir("exit"), "K",
            QDateTime::currentDateTime())));
        QCOMPARE(awaitTask(m_rig.db->markHasUpdate("app-x", "2.0.0")), 1);
        serveApp(QStringLiteral("app-x"), {{"url", fileUrl("exit.exe")}});
        serveInstaller(QStringLiteral("exit.exe"));
        // The recording installer is a child process and inherits this variable. It is removed
        // again right after the install and before any check, so a failing check cannot pass the
        // exit code on to later tests.
        qputenv("DOVREK_TEST_INSTALLER_EXIT", QByteArray::number(exitCode));
        const auto failure = failureOf(m_rig.notifier->install({.appId = "app-x",
                                                                .appName = "Exit",
                                                                .slug = "exit",
                                                                .licenseKey = "K",
                                                                .version = "2.0.0"}));
        qunsetenv("DOVREK_TEST_INSTALLER_EXIT");
        // There is one start in the failing rows too: the installer did run, and its exit code
        // decided the outcome.
        QCOMPARE(starts().size(), 1);
        const auto after = row("app-x");
        QVERIFY(after);
        if (succeeds) {
            QVERIFY2(!failure, failure ? failure->what() : "");
            QCOMPARE(after->version, QStringLiteral("2.0.0"));
            QVERIFY(!after->hasUpdate);
        } else {
            QVERIFY(failure);
            QCOMPARE(failure->kind(), Error::Kind::Process);
            // The message has to name the code, for example "1" or "2", so the user can tell an
            // installer that failed from one that could not start.
            QVERIFY2(failure->message().contains(QString::number(exitCode)),
                     qPrintable(failure->message()));
            QCOMPARE(after->version, QStringLiteral("1.0.0"));
            QVERIFY(after->hasUpdate);
        }
        QVERIFY(m_rig.notifier->state().downloads().isEmpty());
        awaitTask(m_rig.db->removeApp("app-x"));
    }

    // Three installs started together: two download side by side while the
    // last to ask waits for a place; each waits for the installer turn only once
    // it is downloaded, so downloads run on while an installer runs, and
    // the installers still run one at a time.
    void downloadsRunAheadOfTheInstallerTurn() {
        qputenv("DOVREK_TEST_INSTALLER_HOLD_MS", "400");
        // The real installer's bytes, sent slowly. Setting streamBytes to the body's size makes
        // serveInstaller() keep this response as it is, so the result can still be run.
        ScriptedResponse slow;
        slow.body = m_rig.installer;
        slow.streamBytes = m_rig.installer.size();
        slow.chunkBytes = 32 * 1024;
        slow.chunkDelayMs = 20;
        const QStringList ids{"r-1", "r-2", "r-3"};
        for (const QString &id : ids) {
            serveApp(id, {{"url", fileUrl(id + ".exe")}});
            serveInstaller(id + ".exe", slow);
        }
        int most = 0;
        bool aheadOfInstaller = false;
        QSet<QString> queued;
        connect(m_rig.notifier.get(), &DownloadNotifier::stateChanged, this,
                [&](const DownloadState &state) {
                    int downloading = 0;
                    bool installing = false;
                    // Evaluated on each state change, over all entries at once, so the counts
                    // describe one moment and not a mix of several.
                    for (const QString &id : state.downloads().keys()) {
                        const DownloadProgress entry = state.value(id);
                        if (entry.phase == InstallPhase::Queued)
                            queued.insert(id);
                        installing = installing || entry.phase == InstallPhase::Installing;
                        // An entry counts as downloading once bytes have arrived, which leaves out
                        // those that have just entered the phase.
                        if (entry.phase == InstallPhase::Downloading && entry.receivedBytes > 0)
                            ++downloading;
                    }
                    most = std::max(most, downloading);
                    aheadOfInstaller = aheadOfInstaller || (installing && downloading > 0);
                });
        // All three tasks are created first and start running at once; awaiting them one by one
        // below does not make them run one by one.
        std::vector<QCoro::Task<>> installs;
        for (const QString &id : ids)
            installs.push_back(m_rig.notifier->install(
                {.appId = id, .appName = id, .slug = id, .licenseKey = "K", .version = "1.0.0"}));
        for (QCoro::Task<> &install : installs)
            awaitTask(std::move(install));
        qunsetenv("DOVREK_TEST_INSTALLER_HOLD_MS");

        // Exactly two: fewer would mean the downloads ran one at a time, more that the limit on
        // places was not kept.
        QCOMPARE(most, 2);
        // Whichever asked for its place last.
        QCOMPARE(queued.size(), 1);
        QVERIFY(aheadOfInstaller);
        QCOMPARE(starts().size(), 3);
        // The log is shown when the check fails, so one can read which runs overlapped.
        QVERIFY2(!readFile(m_rig.log).contains("overlap"), readFile(m_rig.log).constData());
        for (const QString &id : ids) {
            QVERIFY(row(id));
            awaitTask(m_rig.db->removeApp(id));
        }
    }

    // The downloads share one limit: two installs of 32 MiB each, together
    // at most 32 MiB/s, take two seconds (within a tenth either way). The
    // limit starts from the configuration.
    void downloadsShareTheBandwidthLimit() {
        constexpr qint64 kLimit = 32 << 20;
        const Config before = Config::instance();
        Config limited = before;
        limited.downloadLimit = kLimit;
        // The limit is put in place just while the manager is constructed and is taken back right
        // after. The manager must therefore have read it in its constructor, and the rig's other
        // objects are not affected.
        Config::setInstance(limited);
        DownloadManager manager(m_rig.api.get(), m_rig.db.get());
        Config::setInstance(before);
        // Declared after the manager it points to, so it is destroyed first.
        DownloadNotifier notifier(&manager);
        ScriptedResponse big;
        big.streamBytes = 32 << 20;
        big.chunkBytes = 256 * 1024;
        const QStringList ids{"b-1", "b-2"};
        for (const QString &id : ids) {
            serveApp(id, {{"url", fileUrl(id + ".bin")}});
            serveInstaller(id + ".bin", big);
        }
        QElapsedTimer clock;
        clock.start();
        std::vector<QCoro::Task<>> installs;
        for (const QString &id : ids)
            installs.push_back(notifier.install(
                {.appId = id, .appName = id, .slug = id, .licenseKey = "K", .version = "1.0.0"}));
        // The streamed bytes are no program: each fails at its installer.
        for (QCoro::Task<> &install : installs)
            QCOMPARE(failureOf(std::move(install))->kind(), Error::Kind::Process);
        const double seconds = double(clock.nsecsElapsed()) / 1e9;
        // Both files count together: 64 MiB in 2.0 seconds gives 33554432 bytes per second. The
        // accepted band of a tenth either way means a run between about 1.8 and 2.2 seconds. If
        // each download had a limit of its own, it would take about one second and fail.
        const double rate = double(2 * big.streamBytes) / seconds;
        QVERIFY2(rate <= kLimit * 1.1 && rate >= kLimit * 0.9,
                 qPrintable(QStringLiteral("%1 MiB/s").arg(rate / (1 << 20))));
    }

    // A limit changed while a download runs applies to it at once: 32 MiB
    // at 1 MiB/s would take half a minute; lifted after a moment, the
    // download ends in a few seconds.
    void aChangedLimitAppliesToRunningDownloads() {
        ScriptedResponse big;
        big.streamBytes = 32 << 20;
        big.chunkBytes = 256 * 1024;
        serveApp("l-1", {{"url", fileUrl("l-1.bin")}});
        serveInstaller("l-1.bin", big);
        // Set on the rig's shared manager, so it would also slow down later tests if it were not
        // lifted again below.
        m_rig.manager->bandwidth()->setRate(1 << 20);
        QElapsedTimer clock;
        clock.start();
        auto install = m_rig.notifier->install(
            {.appId = "l-1", .appName = "l-1", .slug = "l-1", .licenseKey = "K", .version = "1"});
        // Waits until the transfer has begun, so the new rate meets a running download and not one
        // that is about to start. The job is tested first because job() can give null.
        QTRY_VERIFY(m_rig.notifier->job("l-1") &&
                    m_rig.notifier->job("l-1")->phase() == InstallPhase::Downloading);
        // At 1 MiB per second this lets about half a MiB of the 32 through, so nearly the whole
        // file is still to come when the limit goes.
        QTest::qWait(500);
        // Zero means no limit. It is also the state that later tests on the shared manager count
        // on.
        m_rig.manager->bandwidth()->setRate(0);
        QCOMPARE(failureOf(std::move(install))->kind(), Error::Kind::Process);
        // Ten seconds is far above what the unlimited transfer needs and far below the half minute
        // of the old rate, so the check does not hang on the machine's speed.
        QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
    }

    // A paused download ends its transfer and keeps its bytes and record;
    // resumed, it asks only for the rest (Range from where it stopped,
    // If-Range its validator) and installs.
    void pausedDownloadResumesFromItsOffset() {
        const QByteArray tag = "\"p1\"";
        m_rig.server->on("GET", "/files/paused.exe", [&](const ReceivedRequest &r) {
            ScriptedResponse answer;
            answer.contentType = "application/octet-stream";
            answer.body = m_rig.installer;
            answer.headers.append({"ETag", tag});
            // The first request gets the file in small slow pieces, so that the pause arrives in
            // the middle. The resuming request gets the rest without delay.
            if (r.header("range").isEmpty()) {
                answer.streamBytes = m_rig.installer.size();
                answer.chunkBytes = 16 * 1024;
                answer.chunkDelayMs = 30;
            } else if (r.header("if-range") == tag) {
                answer.status = 206; // the server cuts the body to the range
            }
            return answer;
        });
        serveApp("app-p", {{"url", fileUrl("paused.exe")}});
        const InstallRequest request{.appId = "app-p",
                                     .appName = "Paused",
                                     .slug = "paused",
                                     .licenseKey = "FREE",
                                     .version = "1.0.0",
                                     .expectedChecksum = sha256Hex(m_rig.installer)};
        // Pauses at the first report of 64 KiB or more, from inside the notifier's own signal. The
        // job is looked up each time, because the state may still change after it has gone.
        connect(m_rig.notifier.get(), &DownloadNotifier::stateChanged, this,
                [this](const DownloadState &state) {
                    if (state.value("app-p").receivedBytes >= 64 * 1024)
                        if (DownloadJob *job = m_rig.notifier->job("app-p"))
                            job->pause();
                });
        const auto paused = failureOf(m_rig.notifier->install(request));
        QVERIFY(paused);
        // To the waiting caller a pause looks like a cancel, kind Cancelled. The difference is
        // what remains: a pause keeps the pending record and the ".part" file that a cancel
        // removes.
        QCOMPARE(paused->kind(), Error::Kind::Cancelled);
        const std::optional<PendingDownload> kept =
            awaitTask(m_rig.db->getPendingDownload("app-p"));
        QVERIFY(kept);
        const QString part = Paths::join(kept->folder, kept->fileName) + ".part";
        const qint64 offset = QFileInfo(part).size();
        // The lower bound is the size at which the pause was asked for; the upper one shows that
        // the file had not been completed before the pause took effect.
        QVERIFY2(offset >= 64 * 1024 && offset < m_rig.installer.size(),
                 qPrintable(QString::number(offset)));
        // Nothing more arrives: the transfer is over.
        QTest::qWait(200);
        // The size after the wait equals the offset measured before it, so no write was still on
        // its way when the install reported its end.
        QCOMPARE(QFileInfo(part).size(), offset);
        QCOMPARE(m_rig.server->requests("GET", "/files/paused.exe").size(), 1);

        // The handler would pause the resumed download as well, as soon as it reported 64 KiB.
        disconnect(m_rig.notifier.get(), &DownloadNotifier::stateChanged, this, nullptr);
        // The request is rebuilt from the stored record alone, the same way a later run of the
        // program could continue it.
        awaitTask(m_rig.notifier->install(InstallRequest::resumeOf(*kept)));
        const QList<ReceivedRequest> gets = m_rig.server->requests("GET", "/files/paused.exe");
        QCOMPARE(gets.size(), 2);
        // The Range starts at exactly the size of the partial file, so nothing is fetched twice
        // and nothing is skipped.
        QCOMPARE(gets.last().header("range"), "bytes=" + QByteArray::number(offset) + "-");
        QCOMPARE(gets.last().header("if-range"), tag);
        QCOMPARE(row("app-p")->version, QStringLiteral("1.0.0"));
        // The pending record goes once the install has succeeded; if it stayed, a finished
        // application would still look resumable.
        QVERIFY(!awaitTask(m_rig.db->getPendingDownload("app-p")));
        awaitTask(m_rig.db->removeApp("app-p"));
    }

    // The backend lost for longer than the download's own tries: the install
    // pauses, keeping its bytes, and goes on from where it stopped once the
    // backend answers again.
    void lostBackendPausesAndReturnedOneResumes() {
        const Config before = Config::instance();
        Config quick = before;
        // Short waits between probes, 100 ms growing to at most 200 ms, keep the test quick and
        // let the 300 ms pause below span at least one probe.
        quick.timings.offlineRetryFirst = Millis(100);
        quick.timings.offlineRetryMax = Millis(200);
        Config::setInstance(quick);
        StoreConnection connection(nullptr);
        // One flag for both sides: the probe reports the backend as reached, and the file route
        // starts to answer properly, at the same moment.
        bool back = false;
        connection.setProbe([&connection, &back]() -> QCoro::Task<> {
            if (back)
                connection.reportReached();
            else
                connection.reportUnreachable();
            co_return;
        });
        m_rig.notifier->setConnection(&connection);
        const QByteArray tag = "\"n1\"";
        // The first try delivers 65536 bytes and the later ones add nothing, so the kept size, and
        // with it the final Range, is known exactly.
        const qint64 cut = 64 * 1024;
        m_rig.server->on("GET", "/files/net.exe", [&](const ReceivedRequest &r) {
            ScriptedResponse answer;
            answer.contentType = "application/octet-stream";
            answer.body = m_rig.installer;
            answer.headers.append({"ETag", tag});
            if (!back) {
                // Cut off after `cut` bytes, and every later try (asking
                // for the rest) at once.
                answer.streamBytes = m_rig.installer.size();
                answer.dropAfterBytes = cut;
                if (!r.header("range").isEmpty())
                    answer.status = 206;
            } else if (r.header("if-range") == tag) {
                answer.status = 206;
            }
            return answer;
        });
        serveApp("app-n", {{"url", fileUrl("net.exe")}});
        // Both spies exist before the start, because startInstall() hands back no task and the
        // outcome is seen through these signals.
        QSignalSpy failed(m_rig.notifier.get(), &DownloadNotifier::installFailed);
        QSignalSpy finished(m_rig.notifier.get(), &DownloadNotifier::installFinished);
        m_rig.notifier->startInstall({.appId = "app-n",
                                      .appName = "Net",
                                      .slug = "net",
                                      .licenseKey = "FREE",
                                      .version = "1.0.0",
                                      .expectedChecksum = sha256Hex(m_rig.installer)});
        // The failure is reported once the download has used up its own tries, hence the generous
        // 20 seconds. The pending record checked below shows that the install was paused and not
        // given up.
        QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 20000);
        QVERIFY(connection.offline());
        QVERIFY(awaitTask(m_rig.db->getPendingDownload("app-n")));
        // The number of tries is not fixed by the test; what matters is that it stops growing
        // while the connection counts as offline.
        const qsizetype tries = m_rig.server->requests("GET", "/files/net.exe").size();
        QTest::qWait(300);
        // Paused: no more tries while the backend is away.
        QCOMPARE(m_rig.server->requests("GET", "/files/net.exe").size(), tries);

        // Nothing else is called here: the next probe reports the backend as reached, and the
        // notifier continues the paused install on its own.
        back = true;
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 10000);
        // The connection is a local of this test, so the rig's notifier has to let go of it before
        // it is destroyed.
        m_rig.notifier->setConnection(nullptr);
        Config::setInstance(before);
        const QList<ReceivedRequest> gets = m_rig.server->requests("GET", "/files/net.exe");
        QCOMPARE(gets.last().header("range"), "bytes=" + QByteArray::number(cut) + "-");
        QVERIFY(row("app-n"));
        awaitTask(m_rig.db->removeApp("app-n"));
    }

    // "Бүгдийг шинэчлэх", an install from the store and an uninstall at the
    // same time: their installers run one after another, never together,
    // and each install is registered only after its own installer ended.
    void installersRunOneAtATime() {
        qputenv("DOVREK_TEST_INSTALLER_HOLD_MS", "300");
        for (const QString id : {"q-1", "q-2", "q-3"}) {
            serveApp(id, {{"url", fileUrl(id + ".exe")}});
            serveInstaller(id + ".exe");
        }
        awaitTask(m_rig.db->upsertApp(InstalledAppsCompanion::registration(
            "q-u", "qu", "Qu", "1.0.0", installDir("qu"), "K", QDateTime::currentDateTime())));
        QVERIFY(QDir().mkpath(installDir("qu")));
        // The uninstaller is a copy of the recording installer, so its run is logged and held like
        // the others. QFile::copy() fails when the target exists, so the folder must not hold one
        // yet.
        QVERIFY(QFile::copy(QStringLiteral(RECORDING_INSTALLER),
                            Paths::join(installDir("qu"), "uninstall.exe")));
        // Collects the ids of those seen waiting for their turn; at least one is expected, since
        // four runs compete for one place.
        QList<Step> waits;
        connect(m_rig.notifier.get(), &DownloadNotifier::stateChanged, this,
                [&waits](const DownloadState &state) {
                    for (const QString &id : state.downloads().keys())
                        if (state.value(id).status ==
                            QLatin1String("Waiting for another installer..."))
                            waits.append(Step{state.value(id).progress, id});
                });
        QList<InstallRequest> updates;
        for (const QString id : {"q-1", "q-2"}) {
            const QJsonObject record{{"id", id},
                                     {"slug", id},
                                     {"name", id},
                                     {"version", "2.0.0"},
                                     {"checksumSha256", sha256Hex(m_rig.installer)}};
            m_rig.server->on("GET", "/apps/" + id.toUtf8(),
                             ScriptedResponse::json(200, QJsonDocument(record).toJson()));
            // The request says 1.5.0 while the store's record says 2.0.0. The version found in the
            // row at the end shows which of the two an update goes by.
            updates.append(
                {.appId = id, .appName = id, .slug = id, .licenseKey = "K", .version = "1.5.0"});
        }
        QSignalSpy finished(m_rig.notifier.get(), &DownloadNotifier::installFinished);
        // The updates return no task, so their end is taken from installFinished further down,
        // while the single install and the uninstall are awaited directly.
        m_rig.notifier->startUpdates(updates);
        auto single = m_rig.notifier->install({.appId = "q-3",
                                               .appName = "q-3",
                                               .slug = "q-3",
                                               .licenseKey = "K",
                                               .version = "1.0.0"});
        auto removal = m_rig.manager->uninstall("q-u", installDir("qu"));
        awaitTask(std::move(single));
        awaitTask(std::move(removal));
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 2, 20000);
        qunsetenv("DOVREK_TEST_INSTALLER_HOLD_MS");

        // Three installers and one uninstaller. The uninstall is in the count because it takes its
        // turn in the same queue.
        QCOMPARE(starts().size(), 4);
        QVERIFY2(!readFile(m_rig.log).contains("overlap"), readFile(m_rig.log).constData());
        QVERIFY(!waits.isEmpty());
        // The updates end at the store's 2.0.0, while the plain install is registered with the
        // version of its own request.
        for (const QString id : {"q-1", "q-2", "q-3"})
            QCOMPARE(row(id)->version, id == QLatin1String("q-3") ? QStringLiteral("1.0.0")
                                                                  : QStringLiteral("2.0.0"));
        QVERIFY(!row("q-u"));
        for (const QString id : {"q-1", "q-2", "q-3"})
            awaitTask(m_rig.db->removeApp(id));
    }

    // An update reads the store's current record and checks the installer
    // against its digest; a record without one updates unverified, as the
    // store offers it, and the log says so.
    void updateIsVerifiedAgainstTheStore_data() {
        // The column holds a QJsonValue, so that a missing key and an explicit null can be told
        // apart. Both count as "no digest" and let the update go on, while a digest that is
        // present must match exactly, letter case included.
        QTest::addColumn<QJsonValue>("checksum"); // undefined: the key is absent
        QTest::addColumn<bool>("succeeds");
        const QString good = sha256Hex(readFile(QStringLiteral(RECORDING_INSTALLER)));
        QTest::newRow("matching digest") << QJsonValue(good) << true;
        QTest::newRow("other digest") << QJsonValue(QString(64, u'0')) << false;
        QTest::newRow("upper-case digest") << QJsonValue(good.toUpper()) << false;
        QTest::newRow("no digest") << QJsonValue(QJsonValue::Undefined) << true;
        QTest::newRow("null digest") << QJsonValue(QJsonValue::Null) << true;
    }
    void updateIsVerifiedAgainstTheStore() {
        QFETCH(QJsonValue, checksum);
        QFETCH(bool, succeeds);
        awaitTask(m_rig.db->upsertApp(InstalledAppsCompanion::registration(
            "app-v", "verified", "Verified", "1.0.0", installDir("verified"), "K",
            QDateTime::currentDateTime())));
        QCOMPARE(awaitTask(m_rig.db->markHasUpdate("app-v", "1.5.0")), 1);
        QJsonObject record{
            {"id", "app-v"}, {"slug", "verified"}, {"name", "Verified"}, {"version", "1.6.0"}};
        // A record without the key and one with a null value are separate cases, so an undefined
        // value is not inserted at all.
        if (!checksum.isUndefined())
            record.insert("checksumSha256", checksum);
        // The record is looked up by slug, whereas the download address further down is asked for
        // by application id.
        m_rig.server->on("GET", "/apps/verified",
                         ScriptedResponse::json(200, QJsonDocument(record).toJson()));
        serveApp(QStringLiteral("app-v"), {{"url", fileUrl("v.exe")}});
        serveInstaller(QStringLiteral("v.exe"));
        // Besides keeping the message out of the output, ignoreMessage() makes the test fail when
        // the message does not come. This is how the two rows without a digest check that the log
        // mentions it.
        if (!checksum.isString())
            QTest::ignoreMessage(
                QtInfoMsg, "The store gives no SHA-256 for verified: its update is not verified");

        const auto failure = failureOf(m_rig.notifier->update({.appId = "app-v",
                                                               .appName = "Verified",
                                                               .slug = "verified",
                                                               .licenseKey = "K",
                                                               .version = "1.5.0"}));
        // One read of the record has to be enough for both the version and the digest, so the two
        // cannot come from different releases.
        QCOMPARE(m_rig.server->requests("GET", "/apps/verified").size(), 1);
        const auto after = row("app-v");
        QVERIFY(after);
        if (succeeds) {
            QVERIFY2(!failure, failure ? failure->what() : "");
            QCOMPARE(starts().size(), 1);
            // The version the store offers now names the installer run.
            QCOMPARE(after->version, QStringLiteral("1.6.0"));
            QVERIFY(!after->hasUpdate);
        } else {
            QVERIFY(failure);
            QCOMPARE(failure->message(), DownloadManager::kChecksumMismatch);
            QTest::qWait(100);
            QVERIFY(starts().isEmpty());
            QCOMPARE(after->version, QStringLiteral("1.0.0"));
            // A refused update leaves the row as it was, mark included, so the update stays on
            // offer.
            QVERIFY(after->hasUpdate);
        }
        awaitTask(m_rig.db->removeApp("app-v"));
    }

    // A record that is not the application's own stops the update.
    void updateRefusesAnotherAppsRecord() {
        // The slug matches but the id is another application's. The digest is null, which alone
        // would not stop an update, so the refusal can come from nothing but the id.
        m_rig.server->on(
            "GET", "/apps/mine",
            ScriptedResponse::json(
                200, R"({"id":"someone-else","slug":"mine","name":"Mine","checksumSha256":null})"));
        const auto failure = failureOf(m_rig.notifier->update({.appId = "app-m",
                                                               .appName = "Mine",
                                                               .slug = "mine",
                                                               .licenseKey = "K",
                                                               .version = "2.0.0"}));
        QVERIFY(failure);
        QCOMPARE(failure->kind(), Error::Kind::Validation);
        // The record is checked before the download address is asked for, so nothing is fetched
        // for the wrong application.
        QVERIFY(m_rig.server->requests("GET", "/downloads/app-m/url").isEmpty());
        QVERIFY(m_rig.notifier->state().downloads().isEmpty());
    }
};

// Builds a main() with a QCoreApplication, so no display is needed. The class with Q_OBJECT is
// declared in a .cpp file, which is why its moc code is included below it.
QTEST_GUILESS_MAIN(InstallFlowTest)
#include "InstallFlowTest.moc"
