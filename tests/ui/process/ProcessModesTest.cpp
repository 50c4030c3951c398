// The client's two process modes under a real X display: the single-instance
// hand-over, the chat-window mode (hostile names, a window that stops when its
// user leaves), and hide-on-close.
#include "AwaitTask.h"
#include "TestHttpsBackend.h"

#include "core/storage/SecureStorage.h"
#include "features/online_chat/ChatLauncher.h"
#include "features/online_chat/models/ChatWindowTarget.h"
#include "shared/theme/AppColors.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QImage>
#include <QMultiMap>
#include <QProcess>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

QString client() {
    return qEnvironmentVariable("DOVREK_CLIENT");
}

quint16 freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// Names of the visible top-level windows whose title matches the pattern.
QStringList visibleWindows(const QString &titleRegex) {
    QProcess p;
    p.start(QStringLiteral("xdotool"),
            {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
             titleRegex, QStringLiteral("getwindowname"), QStringLiteral("%@")});
    p.waitForFinished(5000);
    return QString::fromUtf8(p.readAllStandardOutput())
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The titles of the visible top-level windows, each with the id of its
// process; a title is read whole, line breaks included.
QMultiMap<QString, qint64> visibleTitles() {
    QProcess search;
    search.start(QStringLiteral("xdotool"),
                 {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                  QStringLiteral("--name"), QStringLiteral(".*")});
    search.waitForFinished(5000);
    QMultiMap<QString, qint64> titles;
    const QStringList ids = QString::fromUtf8(search.readAllStandardOutput())
                                .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &id : ids) {
        QProcess name;
        name.start(QStringLiteral("xdotool"), {QStringLiteral("getwindowname"), id});
        name.waitForFinished(5000);
        QString title = QString::fromUtf8(name.readAllStandardOutput());
        title.chop(1);
        QProcess pid;
        pid.start(QStringLiteral("xdotool"), {QStringLiteral("getwindowpid"), id});
        pid.waitForFinished(5000);
        titles.insert(title, pid.readAllStandardOutput().trimmed().toLongLong());
    }
    return titles;
}

bool waitForWindow(const QString &titleRegex, bool visible, int timeoutMs = 10000) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < timeoutMs) {
        if (visibleWindows(titleRegex).isEmpty() != visible)
            return true;
        QTest::qWait(100);
    }
    return false;
}

// The colour in the middle of the visible window whose title matches, as
// drawn on the screen.
QColor middleColour(const QString &titleRegex) {
    QProcess search;
    search.start(QStringLiteral("xdotool"),
                 {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                  QStringLiteral("--name"), titleRegex});
    search.waitForFinished(5000);
    const QString id =
        QString::fromUtf8(search.readAllStandardOutput()).section(QLatin1Char('\n'), 0, 0);
    if (id.isEmpty())
        return {};
    QProcess shot;
    shot.start(QStringLiteral("import"), {QStringLiteral("-window"), id, QStringLiteral("png:-")});
    shot.waitForFinished(10000);
    const QImage image = QImage::fromData(shot.readAllStandardOutput(), "PNG");
    return image.isNull() ? QColor() : image.pixelColor(image.width() / 2, image.height() / 2);
}

} // namespace

class ProcessModesTest : public QObject {
    Q_OBJECT

    quint16 m_port = 0;
    QProcessEnvironment m_env;

    QProcess *startClient(const QStringList &args) {
        auto *p = new QProcess(this);
        p->setProcessEnvironment(m_env);
        p->setProcessChannelMode(QProcess::ForwardedChannels);
        p->start(client(), args);
        return p;
    }

    static void stop(QProcess *p) {
        p->kill();
        p->waitForFinished(5000);
    }

private Q_SLOTS:
    void init() {
        QVERIFY2(!client().isEmpty(), "DOVREK_CLIENT is not set");
        m_port = freePort();
        m_env = QProcessEnvironment::systemEnvironment();
        m_env.insert(QStringLiteral("DOVREK_INSTANCE_PORT"), QString::number(m_port));
        m_env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    }

    // Whatever a friend's display name holds, the launcher's start opens a
    // chat window for that friend with that title: Qt, which takes its own
    // options from anywhere among the arguments, takes none of it.
    void hostileNamesReachTheChatWindow() {
        const QStringList names{
            QStringLiteral("-testability"), QStringLiteral("-stylesheet=x.qss"),
            QStringLiteral("-platform"),    QStringLiteral("--"),
            QStringLiteral("-reverse"),     QStringLiteral("  Ann \"Lee\" 'x' "),
            QStringLiteral("Болд Бат"),     QStringLiteral("two\nlines"),
        };
        // The detached processes take this process's environment: a start
        // that fell into main mode would use the test's instance port.
        qputenv("DOVREK_INSTANCE_PORT", QByteArray::number(m_port));
        const dovrek::ChatLauncher launcher(client(), [] { return QStringLiteral("u-1"); });
        for (const QString &name : names)
            QVERIFY(launcher.openChat(QStringLiteral("42"), name));
        QMultiMap<QString, qint64> titles;
        QElapsedTimer t;
        t.start();
        auto allShown = [&] {
            titles = visibleTitles();
            for (const QString &name : names) {
                if (!titles.contains(name))
                    return false;
            }
            return true;
        };
        while (!allShown() && t.elapsed() < 30000)
            QTest::qWait(200);
        for (qint64 pid : titles.values()) {
            if (pid > 0)
                ::kill(pid_t(pid), SIGKILL);
        }
        for (const QString &name : names)
            QVERIFY2(titles.contains(name), qPrintable(QStringLiteral("no window titled ") + name));
        QVERIFY2(!titles.contains(QStringLiteral("Dovrek")), "a start fell into main mode");
    }

    // A chat window belongs to the user it was opened for: once the store
    // holds nobody, or another user, it polls no more.
    void chatWindowStopsWhenItsUserLeaves_data() {
        QTest::addColumn<QString>("nowSignedIn");
        QTest::newRow("signed out") << QString();
        QTest::newRow("another user") << QStringLiteral("other");
    }
    void chatWindowStopsWhenItsUserLeaves() {
        QFETCH(QString, nowSignedIn);
        QTemporaryDir dir;
        dovrek::test::TestHttpsBackend server(dir.filePath(QStringLiteral("ca")));
        QVERIFY2(server.isValid(), qPrintable(server.error()));
        server.on("GET", "/messages/f1", dovrek::test::ScriptedResponse::json(200, "[]"));
        dovrek::SecureStorage storage;
        auto signInAs = [&storage](const QString &id) {
            dovrek::test::awaitTask(storage.saveTokens("acc-" + id, "ref-" + id));
            dovrek::test::awaitTask(
                storage.saveUser(id, id + "@dovrek.test", id, QStringLiteral("user")));
        };
        signInAs(QStringLiteral("me"));
        // Later chat windows of this test find nobody signed in.
        const auto signOut =
            qScopeGuard([&storage] { dovrek::test::awaitTask(storage.clearAll()); });

        QProcessEnvironment env = m_env;
        env.insert(QStringLiteral("DOVREK_API_URL"), server.origin().toString());
        env.insert(QStringLiteral("DOVREK_CA_FILE"), server.ca().caFile());
        env.insert(QStringLiteral("DOVREK_TIMINGS"), QStringLiteral("chatWindowPoll=200"));
        QProcess chat;
        chat.setProcessEnvironment(env);
        chat.start(client(),
                   dovrek::ChatWindowTarget{"f1", "Ану", QStringLiteral("me")}.arguments());
        const auto end = qScopeGuard([&chat] { stop(&chat); });
        QTRY_VERIFY_WITH_TIMEOUT(server.requests("GET", "/messages/f1").size() >= 3, 20000);

        if (nowSignedIn.isEmpty())
            dovrek::test::awaitTask(storage.clearAll());
        else
            signInAs(nowSignedIn);
        QTest::qWait(1000); // five ticks: the window has noticed
        server.clearRequests();
        QTest::qWait(1000);
        QCOMPARE(server.requests().size(), 0);
        // It stopped; it did not end: it says why until it is closed.
        QCOMPARE(chat.state(), QProcess::Running);
    }

    void secondStartShowsTheFirstWindowAndEnds() {
        QProcess *first = startClient({});
        QVERIFY(waitForWindow(QStringLiteral("^Dovrek$"), true));

        // A close from the window manager only hides the window.
        QProcess::execute(QStringLiteral("wmctrl"),
                          {QStringLiteral("-c"), QStringLiteral("Dovrek")});
        QVERIFY(waitForWindow(QStringLiteral("^Dovrek$"), false));
        QCOMPARE(first->state(), QProcess::Running);

        // Both a plain start and "--chat 42" (too few arguments for a chat
        // window) are main-mode starts: they hand over and end with 0.
        for (const QStringList &args : {QStringList{}, QStringList{"--chat", "42"}}) {
            QProcess second;
            second.setProcessEnvironment(m_env);
            QElapsedTimer t;
            t.start();
            second.start(client(), args);
            QVERIFY(second.waitForFinished(10000));
            QCOMPARE(second.exitStatus(), QProcess::NormalExit);
            QCOMPARE(second.exitCode(), 0);
            QVERIFY(waitForWindow(QStringLiteral("^Dovrek$"), true));
            QCOMPARE(visibleWindows(QStringLiteral("^Dovrek$")).size(), 1);
            QProcess::execute(QStringLiteral("wmctrl"),
                              {QStringLiteral("-c"), QStringLiteral("Dovrek")});
            QVERIFY(waitForWindow(QStringLiteral("^Dovrek$"), false));
        }
        QCOMPARE(first->state(), QProcess::Running);
        stop(first);
    }

    void portHeldByAnotherProgramEndsQuietly() {
        QTcpServer squatter;
        QVERIFY(squatter.listen(QHostAddress::LocalHost, m_port));
        QProcess second;
        second.setProcessEnvironment(m_env);
        second.start(client(), {});
        QVERIFY(second.waitForFinished(10000));
        QCOMPARE(second.exitCode(), 0);
        QVERIFY(visibleWindows(QStringLiteral("^Dovrek$")).isEmpty());
    }

    void portBoundWithoutListenerStartsWithWarning() {
        // A socket bound to the port that never listens: the port cannot be
        // bound and a knock on it is refused, so no instance can be there.
        const int squatter = ::socket(AF_INET, SOCK_STREAM, 0);
        QVERIFY(squatter >= 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(m_port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        QCOMPARE(::bind(squatter, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);

        QProcess main;
        main.setProcessEnvironment(m_env);
        main.start(client(), {});
        const bool shown = waitForWindow(QStringLiteral("^Dovrek$"), true);
        const bool running = main.state() == QProcess::Running;
        stop(&main);
        ::close(squatter);
        QVERIFY(shown);
        QVERIFY(running);
        QVERIFY(main.readAllStandardError().contains("single-instance guard"));
    }

    void chatWindowOpensWithTheJoinedNameAndLeavesThePortAlone() {
        QProcess *chat = startClient({"--chat", "42", "Ann", "Lee"});
        QProcess *chat2 = startClient({"--chat", "43", "Болд Бат"});
        QVERIFY(waitForWindow(QStringLiteral("^Ann Lee$"), true));
        QVERIFY(waitForWindow(QStringLiteral("^Болд Бат$"), true));
        // The chat window wears the dark look.
        QTRY_COMPARE(middleColour(QStringLiteral("^Ann Lee$")),
                     dovrek::AppColors::dark().background);

        // Chat windows never bind the instance port.
        QTcpServer probe;
        QVERIFY2(probe.listen(QHostAddress::LocalHost, m_port),
                 "a chat window bound the instance port");
        probe.close();

        // Nor does a main process mind them: it starts normally beside them.
        QProcess *main = startClient({});
        QVERIFY(waitForWindow(QStringLiteral("^Dovrek$"), true));
        QCOMPARE(chat->state(), QProcess::Running);
        stop(main);
        stop(chat);
        stop(chat2);
    }

    // A chat window is one conversation: it imports none of the store's views
    // and opens no database (one runs per open conversation).
    void chatWindowLoadsNothingOfTheStore() {
        QTemporaryDir home;
        QProcessEnvironment env = m_env;
        for (const char *var : {"HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"})
            env.insert(QString::fromLatin1(var), home.path());
        env.insert(QStringLiteral("QML_IMPORT_TRACE"), QStringLiteral("1"));
        QProcess chat;
        chat.setProcessEnvironment(env);
        chat.start(client(), {"--chat", "42", "Only Chat"});
        QVERIFY(waitForWindow(QStringLiteral("^Only Chat$"), true));
        stop(&chat);
        const QByteArray trace = chat.readAllStandardError();
        QVERIFY(trace.contains("Dovrek.OnlineChat"));
        for (const char *store : {"Dovrek.Home", "Dovrek.AppDetail", "Dovrek.Shell"})
            QVERIFY2(!trace.contains(store), store);
        QDirIterator files(home.path(), QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString file = files.next();
            QVERIFY2(!file.endsWith(QLatin1String(".db")) &&
                         !file.contains(QLatin1String("sqlite")),
                     qPrintable(file));
        }
    }
};

QTEST_GUILESS_MAIN(ProcessModesTest)
#include "ProcessModesTest.moc"
