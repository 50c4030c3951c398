/*
 * Takes the client through install, open, update, uninstall and self-update against a running
 * DevServer. The setup starts the server, builds the rig's client from its address and CA, and
 * stores tokens before the tests call the API. The installed programs write to one log file, whose
 * path they get from the environment, and the tests compare its lines with the client's database
 * and the folders on disk. The rig, the server and the log are shared by all tests, so log lines
 * pile up from one test to the next.
 */
#include "AwaitTask.h"
#include "DevServer.h"
#include "InstallRig.h"

#include "core/platform/Paths.h"
#include "features/library/OpenApp.h"
#include "features/update/AppUpdateService.h"
#include "features/update/SelfUpdateService.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <algorithm>

using namespace dovrek;
using namespace dovrek::test;
using namespace std::chrono_literals;

namespace {

// A log that does not exist yet counts as empty, so counting works before the first installer has
// run. Empty parts are skipped, so "a\nb\n" gives 2 lines and not 3.
QStringList logLines(const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

} // namespace

// Qt Test runs the slots in the order they are declared. The first test expects exact log counts
// from 1 upwards, so a test that installs something must not be placed ahead of it.
class InstallDevserverTest : public QObject {
    Q_OBJECT

private:
    InstallRig m_rig;
    std::unique_ptr<DevServer> m_server;
    QString m_log;

    // Waits for the store's record of an app. A body that is not a JSON object becomes an empty
    // object, whose fields read as empty strings, which is why the caller checks the id.
    QJsonObject appRecord(const QString &slug) {
        return awaitTask(m_rig.api->get(QStringLiteral("/apps/") + slug)).body.toObject();
    }

private slots:
    void initTestCase() {
        m_log = m_rig.dir.filePath(QStringLiteral("installer.log"));
        // Set before any other program is started, since a child process gets its copy of the
        // environment when it starts.
        qputenv("DOVREK_INSTALLER_LOG", QFile::encodeName(m_log));
        m_server = std::make_unique<DevServer>(QStringList{QStringLiteral("--control")});
        QVERIFY2(m_server->start(), qPrintable(m_server->stderrText()));

        Config config;
        // The address and the CA file are read only after start() has succeeded.
        config.apiUrl = QUrl(m_server->baseUrl());
        config.caFile = m_server->caFile();
        config.timings.httpReceiveTimeout = 20s;
        m_rig.buildClient(config);
        const QJsonObject tokens = m_server->tokensFor(QStringLiteral("bat@dovrek.test"));
        awaitTask(m_rig.storage.saveTokens(tokens.value("accessToken").toString(),
                                           tokens.value("refreshToken").toString()));
    }

    void cleanupTestCase() { m_server->stop(); }

    void installOpenUpdateUninstall() {
        // A free app of the catalogue, with the digest the catalogue gives.
        const QJsonObject app = appRecord(QStringLiteral("taska"));
        const QString id = app.value("id").toString();
        const QString version = app.value("version").toString();
        QVERIFY(!id.isEmpty());
        awaitTask(
            m_rig.notifier->install({.appId = id,
                                     .appName = app.value("name").toString(),
                                     .slug = "taska",
                                     .licenseKey = "FREE",
                                     .version = version,
                                     .expectedChecksum = app.value("checksumSha256").toString()}));

        const QString dir = DownloadManager::installDirectory(Paths::appSupportDir(), "taska");
        QCOMPARE(awaitTask(m_rig.db->getInstalledApp(id))->installedPath, dir);
        QTRY_VERIFY(QFile::exists(Paths::join(dir, "uninstall.exe")));
        // Polled, because the line is written by another process and may come after install() has
        // returned.
        QTRY_COMPARE(logLines(m_log).size(), 1);
        QCOMPARE(logLines(m_log).last(), QStringLiteral("install taska %1 %2").arg(version, dir));

        // Opening starts the installed app.exe, never the uninstaller.
        QVERIFY(awaitTask(OpenApp::openApp(dir)));
        QTRY_COMPARE(logLines(m_log).size(), 2);
        QCOMPARE(logLines(m_log).last(), QStringLiteral("run taska %1 %2").arg(version, dir));

        // The store publishes a newer version: the check marks the row and notifies.
        QCOMPARE(
            m_server->post("/control/apps/taska/version", QJsonObject{{"version", "9.1.0"}}).status,
            200);
        // Declared before the service, whose callback holds a reference to it.
        QStringList titles;
        AppUpdateService updates(
            m_rig.api.get(), m_rig.db.get(),
            [&titles](const QString &, const QString &title, const QString &) { titles << title; });
        awaitTask(updates.checkInstalledApps());
        QCOMPARE(titles.size(), 1);
        QVERIFY(titles.first().endsWith(QStringLiteral(" — Update available")));
        QCOMPARE(awaitTask(m_rig.db->getInstalledApp(id))->latestVersion,
                 std::optional<QString>("9.1.0"));

        // Installing the update, checked against the store's record, clears the mark.
        awaitTask(m_rig.notifier->update({.appId = id,
                                          .appName = app.value("name").toString(),
                                          .slug = "taska",
                                          .licenseKey = "FREE",
                                          .version = "9.1.0"}));
        // Read again from the database, since the mark must be gone from the stored row. The
        // update was given no expected checksum, unlike the first install.
        const auto row = awaitTask(m_rig.db->getInstalledApp(id));
        QVERIFY(!row->hasUpdate);
        QCOMPARE(row->version, QStringLiteral("9.1.0"));
        QTRY_COMPARE(logLines(m_log).size(), 3);
        // The folder is the same as for the first install: the update replaces the app in place.
        QCOMPARE(logLines(m_log).last(), QStringLiteral("install taska 9.1.0 %1").arg(dir));

        // Uninstall runs the app's uninstaller, which removes its folder.
        awaitTask(m_rig.manager->uninstall(id, dir));
        // Checked once and not polled: the folder must already be gone when uninstall() finishes.
        QVERIFY(!QFileInfo::exists(dir));
        QVERIFY(!awaitTask(m_rig.db->getInstalledApp(id)));
        QCOMPARE(logLines(m_log).last(), QStringLiteral("uninstall %1").arg(dir));
    }

    void paidAppRefusedWithoutLicence() {
        const QJsonObject app = appRecord(QStringLiteral("quickdocs"));
        // Guards the premise: if the catalogue listed this app as free, a refusal would say
        // nothing about licences.
        QVERIFY(app.value("priceUsd").toDouble() > 0);
        try {
            awaitTask(m_rig.notifier->install({.appId = app.value("id").toString(),
                                               .appName = "QuickDocs",
                                               .slug = "quickdocs",
                                               .licenseKey = "NONE",
                                               .version = "1.0.0"}));
            QFAIL("a paid app was installed without a licence");
        } catch (const HttpError &e) {
            // The refusal must reach the caller as an HttpError with the server's status. An
            // exception of another type is not caught here.
            QCOMPARE(e.status(), 403);
        }
        // A refused install leaves no entry in the notifier's list of downloads.
        QVERIFY(m_rig.notifier->state().downloads().isEmpty());
    }

    void selfUpdateFromTheBackend() {
        QCOMPARE(m_server
                     ->post("/control/client-version",
                            QJsonObject{{"version", "9.0.0"}, {"changelog", "Шинэ"}})
                     .status,
                 200);
        QList<int> exits;
        SelfUpdateService::Environment env;
        // Records the exit code instead of ending the process, which would take the test run down
        // with it.
        env.exit = [&exits](int code) {
            exits << code;
        };
        SelfUpdateService service(m_rig.api.get(), env);
        const auto info = awaitTask(service.checkForUpdate());
        QVERIFY(info);
        QCOMPARE(info->version, QStringLiteral("9.0.0"));
        QVERIFY(info->checksumSha256);
        // Earlier tests have left lines in the log, so only the growth is checked. After the first
        // test's install, run, install and uninstall the count goes from 4 to 5.
        const int before = int(logLines(m_log).size());
        awaitTask(service.applyUpdate(*info, {}));
        // Exactly one exit, with code 0.
        QCOMPARE(exits, QList<int>{0});
        const QStringList kept = QDir(Paths::privateTempDir())
                                     .entryList({QStringLiteral("dovrek-install-*")}, QDir::Dirs);
        // Other installs may have left folders with the same prefix, so it is enough that one of
        // them holds the update as an executable file.
        QVERIFY(std::any_of(kept.begin(), kept.end(), [](const QString &folder) {
            return QFileInfo(Paths::join({Paths::privateTempDir(), folder, "dovrek-update.exe"}))
                .isExecutable();
        }));
        // The client's installer ran silently (into its default folder).
        QTRY_COMPARE(int(logLines(m_log).size()), before + 1);
        QVERIFY(logLines(m_log).last().startsWith(QStringLiteral("install ")));
    }
};

QTEST_GUILESS_MAIN(InstallDevserverTest)
#include "InstallDevserverTest.moc"
