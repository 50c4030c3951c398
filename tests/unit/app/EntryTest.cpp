// Command-line modes, configuration loading and the launch-at-login entry.
#include "app/ProcessMode.h"
#include "app/SceneGraphChoice.h"
#include "core/config/Config.h"
#include "core/platform/LaunchAtLogin.h"
#include "core/platform/Paths.h"
#include "features/online_chat/models/ChatWindowTarget.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace dovrek;

// Covers decisions taken from arguments, environment, files and devices. The cases mostly work on
// values they build themselves, but sceneGraphChoice sets variables of the running process and
// launchAtLoginEntry writes a per-user entry, so both take those away again at the end.
class EntryTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The plain form needs `--chat`, an id and at least one name word. Where the mode is not chat,
    // id and name must stay empty.
    void processMode_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("chat");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("name");
        QTest::newRow("none") << QStringList{} << false << ""
                              << "";
        QTest::newRow("too few") << QStringList{"--chat", "42"} << false << ""
                                 << "";
        QTest::newRow("one name") << QStringList{"--chat", "42", "Ann"} << true << "42"
                                  << "Ann";
        QTest::newRow("split name") << QStringList{"--chat", "42", "Ann", "Lee"} << true << "42"
                                    << "Ann Lee";
        // Only the joints between arguments become a single blank. The double blank inside one
        // argument is part of the name and must survive.
        QTest::newRow("name with blanks kept")
            << QStringList{"--chat", "7", "Болд  Бат", "Jr"} << true << "7"
            << "Болд  Бат Jr";
        QTest::newRow("not exactly --chat") << QStringList{"--Chat", "42", "Ann"} << false << ""
                                            << "";
        // The flag counts only as the first argument, so the same words one place later start the
        // main mode.
        QTest::newRow("flag later") << QStringList{"x", "--chat", "42", "Ann"} << false << ""
                                    << "";
    }
    void processMode() {
        QFETCH(QStringList, args);
        QFETCH(bool, chat);
        QFETCH(QString, id);
        QFETCH(QString, name);
        const ProcessMode mode = ProcessMode::fromArguments(args);
        QCOMPARE(mode.kind == ProcessMode::Kind::ChatWindow, chat);
        QCOMPARE(mode.friendId, id);
        QCOMPARE(mode.friendName, name);
    }

    // What the launcher passes comes back whole, whatever the name holds, and
    // no argument after "--chat" looks like an option.
    void chatWindowTarget_data() {
        // Qt's application classes take options they know out of the argument list, with one or
        // two dashes. A friend named `-testability` would vanish if the name were passed as it is.
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("user");
        QTest::newRow("plain") << "42"
                               << "Ann"
                               << "u-1";
        QTest::newRow("testability") << "42"
                                     << "-testability"
                                     << "u-1";
        QTest::newRow("stylesheet") << "42"
                                    << "-stylesheet=/tmp/x.qss"
                                    << "u-1";
        // Here id, name and user all clash with Qt options, and `-platform` would also swallow the
        // argument after it.
        QTest::newRow("platform") << "-platform"
                                  << "offscreen"
                                  << "-reverse";
        QTest::newRow("end of options") << "42"
                                        << "--"
                                        << "u-1";
        // An empty id or name is a valid value and comes back empty; a missing one is refused, as
        // the "no name" row in chatWindowTargetRefused_data shows.
        QTest::newRow("empty") << ""
                               << ""
                               << "u-1";
        QTest::newRow("spaces and quotes") << "7"
                                           << "  Ann \"Lee\" 'x' "
                                           << "u-1";
        QTest::newRow("cyrillic") << "8"
                                  << "Болд-Эрдэнэ"
                                  << "u-1";
        QTest::newRow("line breaks") << "9"
                                     << "a\nb\r\n-reverse"
                                     << "u-1";
        QTest::newRow("no user") << "10"
                                 << "Ann"
                                 << "";
    }
    void chatWindowTarget() {
        QFETCH(QString, id);
        QFETCH(QString, name);
        QFETCH(QString, user);
        const QStringList args = ChatWindowTarget{id, name, user}.arguments();
        // Everything travels in one argument after the flag, which sets this form apart from the
        // plain one with its three or more arguments.
        QCOMPARE(args.size(), 2);
        QCOMPARE(args[0], QStringLiteral("--chat"));
        QVERIFY2(!args[1].startsWith(QLatin1Char('-')), qPrintable(args[1]));
        // The process that is started reads its arguments through this same call, so the round
        // trip goes through ProcessMode and not just ChatWindowTarget.
        const ProcessMode mode = ProcessMode::fromArguments(args);
        QVERIFY(mode.kind == ProcessMode::Kind::ChatWindow);
        QCOMPARE(mode.friendId, id);
        QCOMPARE(mode.friendName, name);
        QCOMPARE(mode.userId, user);
    }

    // Anything else in the place of the encoded target starts main mode.
    void chatWindowTargetRefused_data() {
        QTest::addColumn<QString>("argument");
        auto encoded = [](const QByteArray &json) {
            // The URL-safe alphabet contains `-`, but a JSON object cannot encode to a leading
            // dash: `{` is 0x7B, whose top six bits are 30, the letter `e`.
            return QString::fromLatin1(json.toBase64(QByteArray::Base64UrlEncoding));
        };
        QTest::newRow("not base64") << "Ann Lee";
        QTest::newRow("not JSON") << encoded("hello");
        QTest::newRow("an array") << encoded(R"(["42","Ann"])");
        // The number is not converted to the text "42"; each of the three fields has to be a JSON
        // string.
        QTest::newRow("id a number") << encoded(R"({"id":42,"name":"Ann","user":"u"})");
        QTest::newRow("no name") << encoded(R"({"id":"42","user":"u"})");
        QTest::newRow("user null") << encoded(R"({"id":"42","name":"Ann","user":null})");
        // The last character lies outside the base64 alphabet. The argument must be refused as a
        // whole, not decoded without that character.
        QTest::newRow("non-Latin") << "eyJpZCI6IjQyIn0Ж";
    }
    void chatWindowTargetRefused() {
        QFETCH(QString, argument);
        const QStringList args{QStringLiteral("--chat"), argument};
        QVERIFY(!ChatWindowTarget::fromArguments(args));
        // A bad target does not end the process or open a chat with empty fields; it falls back to
        // the main mode.
        QVERIFY(ProcessMode::fromArguments(args).kind == ProcessMode::Kind::Main);
    }

    void configFromFileAndEnvironment() {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("dovrek.conf"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Keys above the first section header are general settings, while the timings sit in a
        // group of their own and are plain millisecond counts.
        f.write("api_url=https://store.example.test/\n"
                "card_key=pk_from_file\n"
                "[timings]\nsignInPoll=50\n");
        // Config::load opens the file by its path, so the buffered text has to be on disk first.
        f.close();

        // A default-constructed QProcessEnvironment is empty, so variables set in the shell that
        // runs the tests have no influence.
        QProcessEnvironment env;
        env.insert(QStringLiteral("DOVREK_CONFIG"), file);
        Config fromFile = Config::load(env);
        // The slash at the end of the configured address is removed; QUrl would treat the two
        // spellings as different.
        QCOMPARE(fromFile.apiUrl, QUrl(QStringLiteral("https://store.example.test")));
        QCOMPARE(fromFile.cardKey, QStringLiteral("pk_from_file"));
        // The file does not mention this setting, so the built-in default shows through, as it
        // does for the deadline of 180,000 ms, or three minutes.
        QCOMPARE(fromFile.lanBroadcast, QStringLiteral("255.255.255.255"));
        QCOMPARE(fromFile.timings.signInPoll, Millis(50));
        QCOMPARE(fromFile.timings.signInDeadline, Millis(180'000));
        QVERIFY(fromFile.problems.isEmpty());

        env.insert(QStringLiteral("DOVREK_API_URL"), QStringLiteral("https://127.0.0.1:9443"));
        env.insert(QStringLiteral("DOVREK_LAN_BROADCAST"), QStringLiteral("127.255.255.255"));
        env.insert(QStringLiteral("DOVREK_TIMINGS"),
                   QStringLiteral("signInPoll=10, lanScanWindow=300"));
        // The environment still names the same file, so three layers combine: variables win over
        // the file, and the file wins over the defaults. signInPoll goes from 50 to 10, while the
        // card key, which no variable sets, still comes from the file.
        Config overridden = Config::load(env);
        QCOMPARE(overridden.apiUrl.toString(), QStringLiteral("https://127.0.0.1:9443"));
        QCOMPARE(overridden.lanBroadcast, QStringLiteral("127.255.255.255"));
        QCOMPARE(overridden.timings.signInPoll, Millis(10));
        QCOMPARE(overridden.timings.lanScanWindow, Millis(300));
        QCOMPARE(overridden.cardKey, QStringLiteral("pk_from_file"));
    }

    void configRefusesWhatItCannotUse_data() {
        QTest::addColumn<QString>("var");
        QTest::addColumn<QString>("value");
        QTest::newRow("plain http backend") << "DOVREK_API_URL"
                                            << "http://127.0.0.1:8080";
        QTest::newRow("not a url") << "DOVREK_API_URL"
                                   << "::::";
        QTest::newRow("unknown timing") << "DOVREK_TIMINGS"
                                        << "nosuch=5";
        QTest::newRow("negative timing") << "DOVREK_TIMINGS"
                                         << "signInPoll=-1";
        // A port has 16 bits and ends at 65535. Cut down to that size, 70000 would quietly become
        // 4464, so the range must be checked before the conversion.
        QTest::newRow("bad port") << "DOVREK_INSTANCE_PORT"
                                  << "70000";
    }
    void configRefusesWhatItCannotUse() {
        QFETCH(QString, var);
        QFETCH(QString, value);
        QProcessEnvironment env;
        // A file that does not exist is no problem in itself. The single problem counted below
        // therefore comes from the variable under test.
        env.insert(QStringLiteral("DOVREK_CONFIG"), QStringLiteral("/nonexistent/dovrek.conf"));
        env.insert(var, value);
        const Config c = Config::load(env);
        QCOMPARE(c.problems.size(), 1);
        // A refused value leaves the default in force: signInPoll=-1 still gives 2,000 ms, and the
        // bad port still gives the default port.
        QCOMPARE(c.timings.signInPoll, Millis(2'000));
        QCOMPARE(c.instancePort, quint16(54987));
        // The backend address has no default to fall back on; after a refusal it is empty.
        if (var == QLatin1String("DOVREK_API_URL"))
            QVERIFY(c.apiUrl.isEmpty());
    }

    void launchAtLoginEntry() {
#ifdef Q_OS_WIN
        // The per-user Run key of the test run's own wine prefix.
        const QString exe = QStringLiteral("C:/Users/Me/AppData/Local/Programs/My Apps/dovrek.exe");
        LaunchAtLogin login(QStringLiteral("DovrekTest"), exe);
        QVERIFY(!login.isEnabled());
        QVERIFY(login.enable());
        QVERIFY(login.enable()); // repeated at every start
        QVERIFY(login.isEnabled());
        QSettings run(
            QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run"),
            QSettings::NativeFormat);
        // The path went in with forward slashes and is stored with backslashes. The quotes are
        // needed because of the blank in "My Apps": without them Windows could take the command to
        // end there.
        QCOMPARE(
            run.value(QStringLiteral("DovrekTest")).toString(),
            QStringLiteral("\"C:\\Users\\Me\\AppData\\Local\\Programs\\My Apps\\dovrek.exe\""));
        QVERIFY(login.disable());
        QVERIFY(!login.isEnabled());
        // This QSettings object was opened before the entry was removed through another one, so it
        // must synchronise to see the change.
        run.sync();
        QVERIFY(!run.contains(QStringLiteral("DovrekTest")));
#else
        // HOME and XDG_CONFIG_HOME point into the test's own directory.
        LaunchAtLogin login(QStringLiteral("Dovrek"), QStringLiteral("/opt/My Apps/100%/dovrek"));
        QVERIFY(!login.isEnabled());
        QVERIFY(login.enable());
        QVERIFY(login.enable()); // repeated at every start
        QVERIFY(login.isEnabled());
        QFile f(login.autostartFile());
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(f.readAll());
        // In the Exec key of a desktop entry `%` starts a field code, so a literal one is doubled:
        // `100%` becomes `100%%`. The quotes keep the path with its blank in one piece.
        QVERIFY(text.contains(QStringLiteral("Exec=\"/opt/My Apps/100%%/dovrek\"\n")));
        QVERIFY(text.contains(QStringLiteral("Name=Dovrek\n")));
        QVERIFY(login.disable());
        QVERIFY(!login.isEnabled());
#endif
    }

    // Where only a software rasterizer draws, the windows use the software
    // scene graph; a GPU, or a backend named in the environment, keeps the
    // accelerated one. Windows always keeps Qt's default.
    void sceneGraphChoice_data() {
        QTest::addColumn<QByteArray>("named");
        QTest::addColumn<QByteArray>("alwaysSoftware");
        QTest::addColumn<bool>("gpuNode");
        QTest::addColumn<bool>("software");
#ifdef Q_OS_WIN
        // The expected result of the rows in which other platforms pick software, so that one
        // table serves both.
        constexpr bool kChooses = false;
#else
        constexpr bool kChooses = true;
#endif
        QTest::newRow("GPU") << QByteArray() << QByteArray() << true << false;
        QTest::newRow("no GPU device") << QByteArray() << QByteArray() << false << kChooses;
        // The variable outweighs the GPU node that is present; the next row shows that "0" counts
        // as not asking for software.
        QTest::newRow("told to draw in software") << QByteArray() << QByteArray("1") << true << kChooses;
        QTest::newRow("told not to") << QByteArray() << QByteArray("0") << true << false;
        // A named backend wins even when both signs, the variable and the missing node, point to
        // software.
        QTest::newRow("named, no GPU") << QByteArray("opengl") << QByteArray("1") << false << false;
    }
    void sceneGraphChoice() {
        QFETCH(QByteArray, named);
        QFETCH(QByteArray, alwaysSoftware);
        QFETCH(bool, gpuNode);
        QFETCH(bool, software);
        // A failed QVERIFY returns from the function early. The guard still removes the variables
        // then, so later rows and cases do not inherit them.
        const auto restore = qScopeGuard([] {
            qunsetenv("QSG_RHI_BACKEND");
            qunsetenv("LIBGL_ALWAYS_SOFTWARE");
        });
        // This variable can name a backend as well, so a value from the shell would disturb every
        // row.
        qunsetenv("QT_QUICK_BACKEND");
        // On Unix an empty value leaves the variable set but empty, so the rows without a name
        // also require that empty counts as not named.
        qputenv("QSG_RHI_BACKEND", named);
        qputenv("LIBGL_ALWAYS_SOFTWARE", alwaysSoftware);
        QTemporaryDir dev;
        // The temporary directory takes the place of `/dev`. The `dri` folder exists in every row,
        // so only the render node inside it tells the rows apart, and an ordinary file is enough
        // for that.
        QVERIFY(QDir(dev.path()).mkdir(QStringLiteral("dri")));
        if (gpuNode) {
            QFile node(dev.filePath(QStringLiteral("dri/renderD128")));
            QVERIFY(node.open(QIODevice::WriteOnly));
        }
        const DrawingFacts facts = lookAtDrawing(dev.path());
        QCOMPARE(chooseSceneGraph(facts) == SceneGraph::Software, software);
        // The reason belongs to the finding, not to the choice: it is filled exactly when a
        // software rasterizer was detected, even if a named backend then keeps the accelerated
        // scene graph.
        QCOMPARE(facts.reason.isEmpty(), !facts.softwareRasterizer);
    }

    void pathJoin() {
        const QString sep = QDir::separator();
        QCOMPARE(Paths::join(QStringLiteral("a"), QStringLiteral("b")), "a" + sep + "b");
        QCOMPARE(Paths::join({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}),
                 "a" + sep + "b" + sep + "c");
        // A separator already at the end of the first part is not doubled.
        QCOMPARE(Paths::join("a" + sep, QStringLiteral("b")), "a" + sep + "b");
        QVERIFY(Paths::appSupportDir().endsWith(sep + QStringLiteral("Dovrek")));
        // Nothing in this case creates the directory, so code that asks for the path can expect to
        // find it there.
        QVERIFY(QDir(Paths::appSupportDir()).exists());
    }
};

QTEST_GUILESS_MAIN(EntryTest)
#include "EntryTest.moc"
