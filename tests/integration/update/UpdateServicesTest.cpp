/*
 * Runs the update services against one rig that holds a scripted server, a database and an
 * installer that logs its starts. A test scripts the server's answers and adds rows, awaits a
 * check or an update, then reads the result from the database, the recorded requests, the
 * notifications caught by a callback and the installer's log. The rig is shared by all tests, so
 * it is emptied before each one. The same program also runs in two child modes, as an updating
 * client and as its chat window, because a real process exit can only be seen from outside.
 */
#include "AwaitTask.h"
#include "InstallRig.h"
#include "TestSupport.h"

#include "core/api/ApiClient.h"
#include "core/platform/OrderlyExit.h"
#include "core/platform/Process.h"
#include "core/storage/SecureStorage.h"
#include "features/update/AppUpdateChecks.h"
#include "features/update/AppUpdateService.h"
#include "features/update/SelfUpdateService.h"
#include "features/update/UpdateHolds.h"
#include "shared/providers/StoreConnection.h"

#include <QCoreApplication>
#include <QCoroTimer>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QUuid>

#include <atomic>
#include <memory>
#include <thread>

using namespace dovrek;
using namespace dovrek::test;
using namespace std::chrono_literals;

namespace {

// The starts the recording installer logged, with the file's name alone.
QList<QStringList> starts(const InstallRig &rig) {
    // The folder part is cut off so that a test can compare a whole start, name and arguments,
    // without knowing which folder the installer was put in.
    QList<QStringList> out = rig.startedFiles();
    for (QStringList &start : out)
        start.first() = QFileInfo(start.first()).fileName();
    return out;
}

// The child process builds its client from this: it shares no memory with the test, so the origin
// and the CA file arrive as arguments. Both timeouts stay far below the 60 seconds the parent
// waits for the child.
Config clientConfig(const QUrl &origin, const QString &caFile) {
    Config c;
    c.apiUrl = origin;
    c.caFile = caFile;
    c.timings.httpConnectTimeout = 5s;
    c.timings.httpReceiveTimeout = 10s;
    return c;
}

// Fails with the same error kind as the wrong digest row expects, so the test can check both
// refusals with one comparison.
class RefusingVerifier : public InstallerVerifier {
public:
    void verify(const QString &, bool) const override {
        throw Error(Error::Kind::Validation, QStringLiteral("not signed by us"));
    }
    QString description() const override { return QStringLiteral("refuses everything"); }
};

// Stand-in for a chat window of the updating client: this program again,
// idling until it is closed (or a minute has passed).
int standInChatWindow(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    // The limit ends the process even when nobody closes it, so a failed test leaves no window
    // behind for longer than a minute.
    QTimer::singleShot(60'000, &app, &QCoreApplication::quit);
    return app.exec();
}

// Child mode: applies an update with the real process exit, so the parent
// can see the exit code. Arguments: origin, CA file, download address, and a
// file that receives the process id of the chat window it opened first.
int applyUpdateInChild(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    // args[0] is the program and args[1] the flag, so the origin is args[2], the CA file args[3],
    // the download address args[4] and the pid file args[5]. main() has already checked that all
    // six are there.
    const QStringList args = app.arguments();
    const qint64 chat = Process::startDetached(QCoreApplication::applicationFilePath(),
                                               {QStringLiteral("--stand-in-chat")}, {});
    // Registering the process id is what lets the orderly exit find the window and close it; the
    // parent test checks that it is gone.
    OrderlyExit::addChildProcess(chat);
    QFile pidFile(args.at(5));
    // The id has to be on disk before the update starts, since the process ends inside
    // applyUpdate(). The exit codes 5, 3 and 4 tell the parent which step went wrong; it accepts
    // only 0.
    if (!pidFile.open(QIODevice::WriteOnly) || pidFile.write(QByteArray::number(chat)) <= 0)
        return 5;
    // Closed by hand, not left to the destructor: a process exit inside applyUpdate() would not
    // unwind this function, and the buffered id could be lost.
    pidFile.close();
    SecureStorage storage;
    ApiClient api(&storage, clientConfig(QUrl(args.at(2)), args.at(3)));
    // No environment is passed here, unlike in the tests below, so the service keeps its real
    // exit.
    SelfUpdateService service(&api);
    try {
        awaitTask(service.applyUpdate(args.at(4), {}));
    } catch (const Error &e) {
        qWarning("update failed: %s", e.what());
        return 3;
    }
    return 4; // not reached: the update ends the process
}

} // namespace

class UpdateServicesTest : public QObject {
    Q_OBJECT

private:
    // Shared by all test functions; init() clears its server, log, folders and tables, so a test
    // must not count on anything an earlier one left there.
    InstallRig m_rig;

    // One notification as the service handed it to the callback.
    struct Shown {
        QString id, title, body;
    };

    // The row is keyed by `id`, while the server is asked by `slug`. The row's name is the id in
    // upper case, so a title such as "B-NEW — Update available" shows which row it came from.
    void addRow(const QString &id, const QString &slug, const QString &version) {
        awaitTask(m_rig.db->upsertApp(InstalledAppsCompanion::registration(
            id, slug, id.toUpper(), version, QStringLiteral("/nowhere/") + slug,
            QStringLiteral("FREE"), QDateTime::currentDateTime())));
    }
    // The store's record of `slug`: the fields of `body` over those every
    // app record has.
    void catalogue(const QString &slug, int status, const QByteArray &body) {
        const QJsonDocument fields = QJsonDocument::fromJson(body);
        QByteArray answer = body;
        // A body that is not a JSON object goes out unchanged. Otherwise the given fields are
        // inserted last and win: for slug "editor" and {"id":"b-new","version":"1.10.0"} the
        // answer keeps slug and name "editor" but has the id "b-new".
        if (fields.isObject()) {
            QJsonObject record{{"id", slug}, {"slug", slug}, {"name", slug}};
            const QJsonObject given = fields.object();
            for (auto it = given.begin(); it != given.end(); ++it)
                record.insert(it.key(), it.value());
            answer = QJsonDocument(record).toJson(QJsonDocument::Compact);
        }
        m_rig.server->on("GET", "/apps/" + slug.toUtf8(), ScriptedResponse::json(status, answer));
    }
    void clientVersion(const QByteArray &body) {
        m_rig.server->on("GET", "/client/version", ScriptedResponse::json(200, body));
    }

    // Fixes the client's own version at 1.4.0, which the rows of checkForUpdate_data() are written
    // around, and records exit codes instead of ending the test program. The service keeps the
    // pointer in its exit callback, so `exits` must outlive it.
    SelfUpdateService::Environment environment(QList<int> *exits) const {
        SelfUpdateService::Environment env;
        env.ownVersion = [] {
            return QStringLiteral("1.4.0");
        };
        env.exit = [exits](int code) {
            exits->append(code);
        };
        return env;
    }
    // Has to match the path "/files/client.exe" under which the tests script the download.
    QString installerUrl() const {
        return m_rig.server->url(QStringLiteral("/files/client.exe")).toString();
    }

private slots:
    void initTestCase() { QVERIFY2(m_rig.start(), qPrintable(m_rig.error())); }

    // QtTest calls this before each test function and again before each data row. Several tests
    // compare the total number of requests or installer starts, which holds only if both begin at
    // zero.
    void init() {
        m_rig.server->reset();
        QFile::remove(m_rig.log);
        m_rig.removeInstallFolders();
        for (const InstalledApp &row : awaitTask(m_rig.db->getAllInstalled()))
            awaitTask(m_rig.db->removeApp(row.appId));
        for (const UpdateHold &hold : awaitTask(m_rig.db->getAllUpdateHolds()))
            awaitTask(m_rig.db->removeUpdateHold(hold.appId));
    }

    // Six rows, one outcome each: a server error, a newer version, the same one, none, one of the
    // wrong type and an older one. The failing row is the first by id, and b-new must still be
    // marked.
    void installedAppsMarkedRowByRow() {
        addRow("a-fail", "broken", "1.0.0");
        addRow("b-new", "editor", "1.9.9");
        addRow("c-same", "viewer", "2.0.0");
        addRow("d-none", "ghost", "1.0.0");
        addRow("e-bad", "odd", "1.0.0");
        addRow("f-older", "legacy", "3.0.0");
        catalogue("broken", 500, R"({"message":"boom"})");
        // 1.9.9 against 1.10.0 tells a comparison by number from one by text, which would take
        // 1.10.0 for the older version.
        catalogue("editor", 200, R"({"id":"b-new","version":"1.10.0"})");
        catalogue("viewer", 200, R"({"id":"c-same","version":"2.0.0"})");
        catalogue("ghost", 200, R"({"id":"d-none","version":null})");
        catalogue("odd", 200, R"({"id":"e-bad","version":7})");
        catalogue("legacy", 200, R"({"id":"f-older","version":"2.9.0"})");

        QList<Shown> shown;
        AppUpdateService service(m_rig.api.get(), m_rig.db.get(),
                                 [&shown](const QString &id, const QString &t, const QString &b) {
                                     shown.append({id, t, b});
                                 });
        awaitTask(service.checkInstalledApps());

        QCOMPARE(shown.size(), 1);
        // The name comes from the database row; the store's record calls this app "editor".
        QCOMPARE(shown[0].title, QStringLiteral("B-NEW — Update available"));
        QCOMPARE(shown[0].body, QStringLiteral("Version 1.10.0 is ready to install"));
        // The notification id is a random UUID, so it cannot be foreseen and only its kind is
        // checked.
        QCOMPARE(QUuid::fromString(shown[0].id).version(), QUuid::Random);
        const auto marked = awaitTask(m_rig.db->getInstalledApp("b-new"));
        QVERIFY(marked->hasUpdate);
        QCOMPARE(marked->latestVersion, std::optional<QString>("1.10.0"));
        for (const QString id : {"a-fail", "c-same", "d-none", "e-bad", "f-older"})
            QVERIFY2(!awaitTask(m_rig.db->getInstalledApp(id))->hasUpdate, qPrintable(id));
        // One request per row, in the rows' order.
        QCOMPARE(m_rig.server->requests().size(), 6);

        // Every run notifies again while the update is not installed; a
        // failing notifier only abandons its own row.
        addRow("g-new", "player", "0.1");
        // No id is given, so the record carries "player" while the row is "g-new"; the row is
        // marked all the same.
        catalogue("player", 200, R"({"version":"0.2"})");
        int calls = 0;
        AppUpdateService throwing(m_rig.api.get(), m_rig.db.get(),
                                  [&calls](const QString &, const QString &, const QString &) {
                                      ++calls;
                                      throw Error(Error::Kind::Process, QStringLiteral("no bus"));
                                  });
        awaitTask(throwing.checkInstalledApps());
        // One call for b-new, still not installed, and one for g-new: the error thrown by the
        // first did not stop the second.
        QCOMPARE(calls, 2);
        // The mark is kept even though the notification for this row failed.
        QVERIFY(awaitTask(m_rig.db->getInstalledApp("g-new"))->hasUpdate);
    }

    // Rows are checked a few at a time; a record fetched lately answers
    // again without a request; more than three updates make one
    // notification for all.
    void manyRowsCheckedInParallel() {
        // The handlers share these counters and may run at the same time, hence the atomics; each
        // handler holds its own reference to them.
        auto inFlight = std::make_shared<std::atomic<int>>(0);
        auto most = std::make_shared<std::atomic<int>>(0);
        for (int i = 0; i < 12; ++i) {
            const QString slug = QStringLiteral("many%1").arg(i);
            // Padded to two digits, m00 to m11, so that sorting as text gives the same order as
            // the numbers; unpadded, m10 would come before m2.
            const QString id = QStringLiteral("m%1").arg(i, 2, 10, QLatin1Char('0'));
            addRow(id, slug, "1.0.0");
            const QByteArray body =
                QStringLiteral(R"({"id":"%1","slug":"%2","name":"%2","version":"%3"})")
                    .arg(id, slug, i < 5 ? "1.1.0" : "1.0.0")
                    .toUtf8();
            m_rig.server->on("GET", "/apps/" + slug.toUtf8(),
                             [inFlight, most, body](const ReceivedRequest &) {
                                 // Raises the maximum without a lock. With now = 3 and most = 2
                                 // the exchange stores 3; if another handler stored 4 first, the
                                 // exchange fails, loads 4 into `seen`, and the loop ends because
                                 // 3 is not greater.
                                 const int now = ++*inFlight;
                                 int seen = most->load();
                                 while (now > seen && !most->compare_exchange_weak(seen, now)) {
                                 }
                                 // Holding the answer back makes the requests overlap; with
                                 // instant answers the peak could stay below the real limit.
                                 std::this_thread::sleep_for(150ms);
                                 --*inFlight;
                                 return ScriptedResponse::json(200, body);
                             });
        }
        QList<Shown> shown;
        AppUpdateService service(m_rig.api.get(), m_rig.db.get(),
                                 [&shown](const QString &id, const QString &t, const QString &b) {
                                     shown.append({id, t, b});
                                 });
        // Lets the second check below, which follows at once, be answered from the records of the
        // first.
        service.setRecordReuse(5min);
        // Four at a time need about 3 × 150 = 450 ms and one at a time 12 × 150 = 1800 ms, so a
        // limit of 1200 ms separates the two with room for a slow machine.
        QElapsedTimer clock;
        clock.start();
        awaitTask(service.checkInstalledApps());
        // Twelve answers of 150 ms, four at a time: three rounds, not twelve.
        QVERIFY2(clock.elapsed() < 1200, qPrintable(QString::number(clock.elapsed())));
        // Checks both sides: never more than four at once, and the four places are really used.
        QCOMPARE(most->load(), 4);
        QCOMPARE(m_rig.server->requests().size(), 12);
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].title, QStringLiteral("5 updates available"));
        // Five updates are more than three, so a single notification names the first three rows
        // and shortens the rest to an ellipsis.
        QCOMPARE(shown[0].body, QStringLiteral("M00, M01, M02, …"));
        for (int i = 0; i < 5; ++i)
            QVERIFY(awaitTask(m_rig.db->getInstalledApp(QStringLiteral("m0%1").arg(i)))->hasUpdate);

        // At once again: the records just fetched answer, and the updates
        // not installed are announced again.
        awaitTask(service.checkInstalledApps());
        QCOMPARE(m_rig.server->requests().size(), 12);
        QCOMPARE(shown.size(), 2);
        QCOMPARE(shown[1].title, QStringLiteral("5 updates available"));
        QCOMPARE(AppUpdateService::summaryBody({"A", "B", "C", "D"}), QStringLiteral("A, B, C, …"));
    }

    // Checks asked for while one runs (the 30-minute timer, the updates
    // screen's refresh) are served by the running one: never two at once,
    // and every caller returns once it has ended.
    void checksNeverOverlap() {
        addRow("h-new", "painter", "1.0.0");
        catalogue("painter", 200, R"({"id":"h-new","version":"1.1.0"})");
        int running = 0, most = 0, runs = 0;
        QList<bool> firsts;
        QStringList shown;
        // Stands where the application would start its check and counts the runs. `running` could
        // pass 1 only if a second run began before the first had ended, and `most` would keep
        // that.
        AppUpdateChecks checks([&](bool first) -> QCoro::Task<> {
            ++runs;
            firsts << first;
            most = std::max(most, ++running);
            AppUpdateService service(m_rig.api.get(), m_rig.db.get(),
                                     [&shown](const QString &, const QString &title,
                                              const QString &) { shown << title; });
            // Keeps the run under way while the two further checks are asked for below.
            co_await QCoro::sleepFor(300ms);
            co_await service.checkInstalledApps(first);
            --running;
        });
        QSignalSpy checking(&checks, &AppUpdateChecks::checkingChanged);
        // A QCoro task starts running when it is called, not when it is awaited, so the check is
        // already under way on the next line.
        auto first = checks.checkInstalledApps();
        QVERIFY(checks.checking());
        checks.check(); // the refresh pressed meanwhile
        auto second = checks.checkInstalledApps();
        // The joined caller is awaited first: were it to return early, checking() would still be
        // true on the next line.
        awaitTask(std::move(second)); // returns when the running check ends
        QVERIFY(!checks.checking());
        awaitTask(std::move(first));
        QCOMPARE(runs, 1);
        QCOMPARE(most, 1);
        QCOMPARE(checks.completed(), 1);
        // One change when the check starts and one when it ends; the joined requests add none.
        QCOMPARE(checking.size(), 2);
        QCOMPARE(m_rig.server->requests("GET", "/apps/painter").size(), 1);
        QVERIFY(awaitTask(m_rig.db->getInstalledApp("h-new"))->hasUpdate);
        // Once it has ended, the next request runs a new check. The first
        // check of the process announces the update; later ones announce
        // only a version not announced yet.
        awaitTask(checks.checkInstalledApps());
        QCOMPARE(runs, 2);
        QCOMPARE(m_rig.server->requests("GET", "/apps/painter").size(), 2);
        // The first run is told that it is the first, the second that it is not. That is why
        // 1.1.0, already announced, adds nothing to `shown`, while 1.2.0 below does.
        QCOMPARE(firsts, (QList<bool>{true, false}));
        QCOMPARE(shown, QStringList{"H-NEW — Update available"});
        catalogue("painter", 200, R"({"id":"h-new","version":"1.2.0"})");
        awaitTask(checks.checkInstalledApps());
        QCOMPARE(shown.size(), 2);
        QCOMPARE(awaitTask(m_rig.db->getInstalledApp("h-new"))->latestVersion,
                 std::optional<QString>("1.2.0"));
    }

    // A skipped version is neither marked nor announced, nor an older one;
    // a newer one is, and the skip is forgotten. A pause hides every version
    // until it is over (the clock moved on), then the update is announced
    // again even though it was marked before the pause.
    void heldUpdatesComeBackWhenTheHoldRunsOut() {
        // The skip names 1.2.0 and the store offers 1.1.0, so the older version is covered by it.
        // The pause is set on an app whose update is already marked.
        addRow("k-skip", "skipper", "1.0.0");
        addRow("p-pause", "pauser", "1.0.0");
        catalogue("skipper", 200, R"({"id":"k-skip","version":"1.1.0"})");
        catalogue("pauser", 200, R"({"id":"p-pause","version":"2.0.0"})");
        awaitTask(m_rig.db->markHasUpdate("p-pause", "2.0.0"));
        // A fixed moment, so that the days of the pause are counted from a known start and not
        // from the machine's clock.
        const QDateTime start = QDateTime::fromSecsSinceEpoch(1'900'000'000);
        UpdateHolds holds(m_rig.db.get());
        holds.setClock([&start] { return start; });
        awaitTask(holds.skip("k-skip", "1.2.0"));
        awaitTask(holds.pause("p-pause", 7));
        // The refused call must leave the seven-day pause as it was. Had it become three days, the
        // check on day six would announce the app.
        QVERIFY_THROWS_EXCEPTION(Error, awaitTask(holds.pause("p-pause", 3)));

        QDateTime now = start.addDays(6);
        QStringList shown;
        AppUpdateService service(
            m_rig.api.get(), m_rig.db.get(),
            [&shown](const QString &, const QString &title, const QString &) { shown << title; });
        // The lambda reads `now` by reference, so assigning to it moves the service's clock.
        service.setClock([&now] { return now; });
        // With false, an update that is already known is not announced by itself. The announcement
        // of 2.0.0 further down can therefore only come from the end of the pause.
        awaitTask(service.checkInstalledApps(false));
        QVERIFY(shown.isEmpty());
        QVERIFY(!awaitTask(m_rig.db->getInstalledApp("k-skip"))->hasUpdate);
        QCOMPARE(awaitTask(m_rig.db->getAllUpdateHolds()).size(), 2);

        catalogue("skipper", 200, R"({"id":"k-skip","version":"1.3.0"})");
        // One second past the seven days ends the pause, and 1.3.0 is above the skipped 1.2.0, so
        // both holds fall in the same check.
        now = start.addDays(7).addSecs(1);
        awaitTask(service.checkInstalledApps(false));
        QCOMPARE(shown, (QStringList{"K-SKIP — Update available", "P-PAUSE — Update available"}));
        QCOMPARE(awaitTask(m_rig.db->getInstalledApp("k-skip"))->latestVersion,
                 std::optional<QString>("1.3.0"));
        QVERIFY(awaitTask(m_rig.db->getAllUpdateHolds()).isEmpty());
        // Once the hold is gone, the known update is not announced again.
        awaitTask(service.checkInstalledApps(false));
        QCOMPARE(shown.size(), 2);
    }

    // A directory cannot be opened as a database file, so reading the rows fails. The check has to
    // return normally, since an error passed on by awaitTask() would fail the test, and without
    // rows nothing may be requested.
    void unreadableDatabaseEndsCheckQuietly() {
        AppDatabase broken(m_rig.dir.path()); // a directory, not a file
        AppUpdateService service(m_rig.api.get(), &broken,
                                 [](const QString &, const QString &, const QString &) {});
        awaitTask(service.checkInstalledApps());
        QVERIFY(m_rig.server->requests().isEmpty());
    }

    // The client is at 1.4.0. A forced update is offered whatever its version, even 1.3.0;
    // otherwise the version must be higher. A missing address or a field of the wrong type makes
    // the whole reply count as no update.
    void checkForUpdate_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("offered");
        QTest::addColumn<bool>("forced");
        QTest::addColumn<QString>("changelog");
        QTest::newRow("equal version")
            << QByteArray(R"({"version":"1.4.0","downloadUrl":"u"})") << false << false << "";
        QTest::newRow("equal version, forced")
            << QByteArray(R"({"version":"1.4.0","forceUpdate":true,"downloadUrl":"u"})") << true
            << true << "";
        QTest::newRow("older, forced")
            << QByteArray(R"({"version":"1.3.0","forceUpdate":true,"downloadUrl":"u"})") << true
            << true << "";
        // A null forceUpdate reads as false, while the text "yes" further down rejects the reply.
        // The changelog is not ASCII, to check that it is decoded as UTF-8.
        QTest::newRow("newer")
            << QByteArray(
                   R"({"version":"1.5.0","downloadUrl":"u","changelog":"Шинэ","forceUpdate":null})")
            << true << false << QStringLiteral("Шинэ");
        QTest::newRow("newer without downloadUrl")
            << QByteArray(R"({"version":"1.5.0"})") << false << false << "";
        QTest::newRow("version not text")
            << QByteArray(R"({"version":2,"downloadUrl":"u"})") << false << false << "";
        QTest::newRow("force not a boolean")
            << QByteArray(R"({"version":"1.5.0","forceUpdate":"yes","downloadUrl":"u"})") << false
            << false << "";
        QTest::newRow("checksum not text")
            << QByteArray(R"({"version":"1.5.0","downloadUrl":"u","checksumSha256":1})") << false
            << false << "";
        QTest::newRow("not an object") << QByteArray("[]") << false << false << "";
    }
    void checkForUpdate() {
        QFETCH(QByteArray, reply);
        QFETCH(bool, offered);
        clientVersion(reply);
        QList<int> exits;
        SelfUpdateService service(m_rig.api.get(), environment(&exits));
        const auto info = awaitTask(service.checkForUpdate());
        QCOMPARE(info.has_value(), offered);
        // The remaining columns apply only when an update is offered. The address is handed on as
        // it came; applyUpdate() is where it is judged.
        if (info) {
            QTEST(info->forceUpdate, "forced");
            QTEST(info->changelog, "changelog");
            QCOMPARE(info->downloadUrl, QStringLiteral("u"));
        }
    }

    // A failed check reads as no update, and counts for the back-off like
    // every background read: the store goes offline, and the next check
    // that is answered brings it back. So does an installed app's check.
    void checkFailsQuietlyAndCountsForTheBackOff() {
        // The connection state belongs to the whole process and init() does not reset it, so this
        // test starts from online and has to bring it back to online at its end.
        StoreConnection *connection = storeConnectionProvider();
        QVERIFY(!connection->offline());
        m_rig.server->on("GET", "/client/version", ScriptedResponse::json(503, "{}"));
        QList<int> exits;
        SelfUpdateService service(m_rig.api.get(), environment(&exits));
        QCOMPARE(awaitTask(service.checkForUpdate()), std::nullopt);
        QVERIFY(connection->offline());

        // 0.0.1 is older than 1.4.0, so an answered check gives no update just like the failed
        // one; only the connection state tells them apart.
        m_rig.server->on("GET", "/client/version",
                         ScriptedResponse::json(200, R"({"version":"0.0.1"})"));
        QCOMPARE(awaitTask(service.checkForUpdate()), std::nullopt);
        QVERIFY(!connection->offline());

        addRow("a-app", "editor", "1.0.0");
        catalogue("editor", 502, "{}");
        AppUpdateService apps(m_rig.api.get(), m_rig.db.get(),
                              [](const QString &, const QString &, const QString &) {});
        awaitTask(apps.checkInstalledApps());
        QVERIFY(connection->offline());
        catalogue("editor", 200, R"({"version":"1.0.0"})");
        awaitTask(apps.checkInstalledApps());
        QVERIFY(!connection->offline());
        QVERIFY(exits.isEmpty());
    }

    void applyStartsInstallerAndExits_data() {
        QTest::addColumn<int>("checksum"); // 0 none, 1 right, 2 wrong
        QTest::addColumn<bool>("refuse");  // the signature check refuses
        QTest::addColumn<bool>("applied");
        QTest::newRow("no digest announced") << 0 << false << true;
        QTest::newRow("matching digest") << 1 << false << true;
        QTest::newRow("wrong digest") << 2 << false << false;
        // The digest is the right one here, so the refusal can only come from the verifier.
        QTest::newRow("signature refused") << 1 << true << false;
    }
    void applyStartsInstallerAndExits() {
        QFETCH(int, checksum);
        QFETCH(bool, refuse);
        QFETCH(bool, applied);
        ScriptedResponse file;
        file.body = m_rig.installer;
        file.contentType = "application/octet-stream";
        m_rig.server->on("GET", "/files/client.exe", file);
        const QString digest = QString::fromLatin1(
            QCryptographicHash::hash(m_rig.installer, QCryptographicHash::Sha256).toHex());
        std::optional<QString> expected;
        // The wrong digest differs in its first character only and is still 64 hex digits, so it
        // fails the comparison and not a check of its form.
        if (checksum == 1)
            expected = digest;
        else if (checksum == 2)
            expected = QString(digest).replace(0, 1, digest[0] == u'0' ? u'1' : u'0');

        QList<int> exits;
        SelfUpdateService::Environment env = environment(&exits);
        if (refuse)
            env.verifier = std::make_shared<RefusingVerifier>();
        SelfUpdateService service(m_rig.api.get(), env);
        QList<QPair<double, QString>> reports;
        UpdateInfo info{"1.5.0", installerUrl(), false, "", expected};
        // Keeps the error beyond the catch block, so the refused and the applied rows can be
        // judged below in one place.
        std::optional<Error> failure;
        try {
            awaitTask(service.applyUpdate(info, [&reports](double p, const QString &s) {
                reports.append({p, s});
            }));
        } catch (const Error &e) {
            failure = e;
        }

        // Holds for the refused rows too: the first report comes before the file has been checked.
        QCOMPARE(reports.first(), (QPair<double, QString>(0.0, "Downloading...")));
        if (!applied) {
            QVERIFY(failure);
            QCOMPARE(failure->kind(), Error::Kind::Validation);
            QVERIFY(m_rig.installFolders().isEmpty()); // the installer went with its folder
            QVERIFY(exits.isEmpty());
            // That something does not happen cannot be polled for, so an installer started by
            // mistake gets a moment to write its log.
            QTest::qWait(100);
            QVERIFY(starts(m_rig).isEmpty());
            return;
        }
        QVERIFY(!failure);
        QCOMPARE(reports.last(), (QPair<double, QString>(0.97, "Launching installer...")));
        QCOMPARE(reports.at(reports.size() - 2).first, 0.95);
        QCOMPARE(exits, QList<int>{0});
        // The installer is a process of its own and writes its log in its own time, hence the
        // retrying comparison.
        QTRY_COMPARE(starts(m_rig).size(), 1);
        // The downloaded file must still be there, byte for byte: unlike after a refusal, its
        // folder stays, because the installer runs from it.
        QCOMPARE(readFile(m_rig.startedFiles().first().first()), m_rig.installer);
        QCOMPARE(m_rig.installFolders().size(), 1);
        QCOMPARE(starts(m_rig).first(),
                 (QStringList{"dovrek-update.exe", "/SILENT", "/NORESTART"}));
    }

    // The refusal must leave no install folder behind and must not ask for an exit.
    void plainHttpAddressRefused() {
        QList<int> exits;
        SelfUpdateService service(m_rig.api.get(), environment(&exits));
        QVERIFY_THROWS_EXCEPTION(
            Error, awaitTask(service.applyUpdate(QStringLiteral("http://127.0.0.1:9/x.exe"), {})));
        QVERIFY(m_rig.server->requests().isEmpty());
        QVERIFY(m_rig.installFolders().isEmpty());
        QVERIFY(exits.isEmpty());
    }

    void realProcessEndsWithCodeZero() {
        ScriptedResponse file;
        file.body = m_rig.installer;
        file.contentType = "application/octet-stream";
        m_rig.server->on("GET", "/files/client.exe", file);
        // The other tests replace the exit with a recorder; this one lets a child process go
        // through the real one and reads its exit code.
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        const QString pidFile = m_rig.dir.filePath(QStringLiteral("chat.pid"));
        child.start(QCoreApplication::applicationFilePath(),
                    {"--apply-update", m_rig.server->origin().toString(),
                     m_rig.server->ca().caFile(), installerUrl(), pidFile});
        // This blocks without running the event loop, so the server has to answer the child from
        // elsewhere than this thread's loop.
        QVERIFY(child.waitForFinished(60'000));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        // Its chat window was closed before it ended: the installer can replace
        // the executable at once.
        const QString chatExe =
            QStringLiteral("/proc/%1/exe").arg(QString::fromLatin1(readFile(pidFile)));
        // Once the window has ended, its /proc link no longer resolves and the path is empty.
        // Comparing paths instead of asking whether the entry exists also holds if the system has
        // given the number to another program.
        QCOMPARE_NE(QFileInfo(chatExe).canonicalFilePath(),
                    QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath());
        QTRY_COMPARE(starts(m_rig).size(), 1);
        QCOMPARE(starts(m_rig).first(),
                 (QStringList{"dovrek-update.exe", "/SILENT", "/NORESTART"}));
    }

    // A secure-store write under way holds the exit back, but only until the
    // deadline.
    void exitWaitsForPendingWritesWithinDeadline() {
        QElapsedTimer clock;
        clock.start();
        {
            // A PendingWrite counts as a write under way for as long as it exists. The timer drops
            // it after 300 ms, while awaitTask() is waiting.
            auto pending = std::make_shared<OrderlyExit::PendingWrite>();
            QTimer::singleShot(300, [&pending] { pending.reset(); });
            awaitTask(OrderlyExit::prepare(std::chrono::seconds(20)));
            QVERIFY(!pending);
        }
        // Far below the deadline of 20 seconds, so it was the end of the write that let the exit
        // go on.
        QVERIFY(clock.elapsed() < 10'000);

        // Lives until the function returns, so this time only the deadline of 400 ms can end the
        // wait. The lower bound of 350 leaves room for a timer that fires a little early.
        const OrderlyExit::PendingWrite stuck;
        clock.restart();
        awaitTask(OrderlyExit::prepare(std::chrono::milliseconds(400)));
        QVERIFY(clock.elapsed() >= 350);
        QVERIFY(clock.elapsed() < 10'000);
    }
};

// The child modes are handled before QtTest sees the arguments, which it would reject as unknown
// options. Each mode creates its own QCoreApplication, and a process can have only one, so they
// return before the one below is made.
int main(int argc, char **argv) {
    if (argc == 6 && qstrcmp(argv[1], "--apply-update") == 0)
        return applyUpdateInChild(argc, argv);
    if (argc == 2 && qstrcmp(argv[1], "--stand-in-chat") == 0)
        return standInChatWindow(argc, argv);
    QCoreApplication app(argc, argv);
    UpdateServicesTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "UpdateServicesTest.moc"
