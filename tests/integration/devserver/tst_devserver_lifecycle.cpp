// Starting, stopping and restarting the development backend: options, saved
// state, certificates.
#include "DevServer.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QSet>
#include <QSslCertificate>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QTest>

using dovrek::test::DevServer;

namespace {

// Starts the development server as a real process and checks how it starts, stops, refuses bad
// input and picks up its saved state. There are two ways in: DevServer is for a server that has to
// come up and answer requests, while runServer is for a call that should end by itself and yields
// this struct. A code of -1 means there was no normal exit, so it can never match the 0, 1 or 2
// the tests expect. Tests about restarts hand the same data folder to one process after another,
// and each process must have ended before the next one starts.
struct Exit {
    int code = -1;
    QString output;
};

// Runs the program to its end and collects what it printed. It is meant for calls that exit by
// themselves: a server that comes up normally would keep running until the time limit and then be
// killed.
Exit runServer(const QStringList &arguments) {
    QProcess p;
    p.start(DevServer::program(QStringLiteral("dovrek-devserver")), arguments);
    // False on a timeout, and also when the program could not be started. Both end in the default
    // result, code -1 with no output; kill does nothing if there is no process. The second wait
    // lets the killed process finish before QProcess is destroyed.
    if (!p.waitForFinished(60'000)) {
        p.kill();
        p.waitForFinished();
        return {};
    }
    // A crash has no meaningful exit code, so it is reported as -1 as well. Both streams are
    // joined, standard output first, so a test can look for a message without knowing where it was
    // printed.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError())};
}

// Returns an empty array if the file cannot be opened, the same as for an empty file.
QByteArray readAll(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Each test makes its own servers and folders, so the order of the tests does not matter. Where a
// test uses a QTemporaryDir together with a DevServer on it, the folder is declared first: locals
// are destroyed in reverse order, so it is removed after the server object is gone.
class DevServerLifecycleTest : public QObject {
    Q_OBJECT

private slots:
    void helpListsEveryOption() {
        const Exit help = runServer({QStringLiteral("--help")});
        QCOMPARE(help.code, 0);
        // The option doubles as the failure message, which tells which one is missing from the
        // help. A new option is covered here once it is added to this list.
        for (const char *option : {"--port",
                                   "--data-dir",
                                   "--assets-dir",
                                   "--access-ttl",
                                   "--refresh-ttl",
                                   "--refresh-grace",
                                   "--sign-in-ttl",
                                   "--auto-approve",
                                   "--sign-in-user",
                                   "--qpay-pay-delay",
                                   "--client-version",
                                   "--client-force-update",
                                   "--client-changelog",
                                   "--bot-reply-delay",
                                   "--control",
                                   "--installer",
                                   "--seed-dir",
                                   "--scale",
                                   "--reset",
                                   "--threads",
                                   "--quiet"})
            QVERIFY2(help.output.contains(QLatin1String(option)), option);
    }

    // The two codes separate two kinds of mistake. 2 is for a command line that is wrong in
    // itself: an unknown option, a text where a number belongs, or a number out of range, such as
    // port 70000 when the highest is 65535. 1 is for well-formed values that name something that
    // does not exist, here a user and an installer file.
    void badOptions_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("code");
        QTest::newRow("port out of range")
            << QStringList{QStringLiteral("--port"), QStringLiteral("70000")} << 2;
        QTest::newRow("unknown option") << QStringList{QStringLiteral("--bogus")} << 2;
        QTest::newRow("ttl not a number")
            << QStringList{QStringLiteral("--access-ttl"), QStringLiteral("soon")} << 2;
        QTest::newRow("unknown sign-in user")
            << QStringList{QStringLiteral("--sign-in-user"), QStringLiteral("nobody@nowhere")} << 1;
        QTest::newRow("scale out of range")
            << QStringList{QStringLiteral("--scale"), QStringLiteral("1001")} << 2;
        QTest::newRow("missing installer")
            << QStringList{QStringLiteral("--installer"), QStringLiteral("/nonexistent/installer")}
            << 1;
    }

    void badOptions() {
        QFETCH(QStringList, arguments);
        QFETCH(int, code);
        QTemporaryDir dir;
        // The row's arguments follow a set that would work alone, so the refusal must come from
        // the row. In the port row --port is therefore given twice, first 0 and then 70000, and
        // must still be refused. If bad arguments were accepted, the server would run on until
        // runServer kills it, and the code would be -1.
        const Exit e = runServer(
            QStringList{QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--data-dir"),
                        dir.path(), QStringLiteral("--assets-dir"), DevServer::sharedAssetsDir()} +
            arguments);
        QCOMPARE(e.code, code);
        QVERIFY(!e.output.isEmpty());
    }

    // A scaled seed reaches a real account's size: the catalogue pages on to
    // its total, and the first user has its friends, requests and one long
    // conversation ending with the newest message.
    void scaledSeed() {
        // The expected numbers below belong to a scale of 30: 300 apps, 60 friends, 30 requests
        // and 600 messages. Changing the scale means changing them all, and the page numbers too.
        DevServer server(
            {QStringLiteral("--control"), QStringLiteral("--scale"), QStringLiteral("30")});
        QVERIFY2(server.start(), qPrintable(server.stderrText()));
        const QString token = server.tokensFor(QStringLiteral("bat@dovrek.test"))
                                  .value(QStringLiteral("accessToken"))
                                  .toString();
        // With 100 apps to a page, page 3 covers apps 201 to 300. It is the last page and has to
        // be full.
        const QJsonObject last =
            server.get(QStringLiteral("/apps?page=3&limit=100"), token).object();
        QCOMPARE(last.value(QStringLiteral("total")).toInt(), 300);
        const QJsonArray tail = last.value(QStringLiteral("items")).toArray();
        QCOMPARE(tail.size(), 100);
        // Collects the slugs of all three pages. 300 different ones out of 3 x 100 places mean
        // that no app is repeated on another page, and so none is left out.
        QSet<QString> slugs;
        for (int page = 1; page <= 3; ++page)
            for (const QJsonValue &app :
                 server.get(QStringLiteral("/apps?limit=100&page=%1").arg(page), token)
                     .object()
                     .value(QStringLiteral("items"))
                     .toArray())
                slugs.insert(app.toObject().value(QStringLiteral("slug")).toString());
        QCOMPARE(slugs.size(), 300);
        // Looks up the last app in the list by itself, to see that an app at the far end of a
        // scaled catalogue has a full record too. The digest is SHA-256: 32 bytes, written as 64
        // hex digits.
        const QString generated = tail.last().toObject().value(QStringLiteral("slug")).toString();
        const QJsonObject app = server.get(QStringLiteral("/apps/") + generated, token).object();
        QVERIFY(!app.value(QStringLiteral("iconUrl")).toString().isEmpty());
        QCOMPARE(app.value(QStringLiteral("checksumSha256")).toString().size(), 64);

        const QJsonArray friends = server.get(QStringLiteral("/friends"), token).array();
        QCOMPARE(friends.size(), 60);
        QCOMPARE(server.get(QStringLiteral("/friends/requests"), token).array().size(), 30);
        // The friend with the long conversation is found by address. The @ belongs to the prefix:
        // without it, scale-friend-10 to scale-friend-19 would match as well, and the last match
        // would win.
        QString talker;
        for (const QJsonValue &f : friends)
            if (f.toObject()
                    .value(QStringLiteral("email"))
                    .toString()
                    .startsWith(QLatin1String("scale-friend-1@")))
                talker = f.toObject().value(QStringLiteral("id")).toString();
        QVERIFY(!talker.isEmpty());
        const QJsonArray talk = server.get(QStringLiteral("/messages/") + talker, token).array();
        // The whole conversation comes in one reply, oldest first, so the last entry has to be
        // message 600.
        QCOMPARE(talk.size(), 600);
        QCOMPARE(talk.last().toObject().value(QStringLiteral("text")).toString(),
                 QStringLiteral("Мессеж 600"));
    }

    // Leaves a review, a message and a session behind in one server, stops it, and looks for them
    // through a second one on the same folder. The token and the user id are carried over in local
    // variables, because the second server runs without --control and could not supply them.
    void stateAndCertificatesSurviveARestart() {
        QTemporaryDir dir;
        DevServer first({QStringLiteral("--control")}, dir.path());
        QVERIFY2(first.start(), qPrintable(first.stderrText()));
        const QJsonObject tokens = first.tokensFor(QStringLiteral("bat@dovrek.test"));
        const QString token = tokens.value(QStringLiteral("accessToken")).toString();
        QCOMPARE(first
                     .post(QStringLiteral("/apps/focusflow/reviews"),
                           QJsonObject{{"rating", 4}, {"comment", "Хадгалагдсан"}}, token)
                     .status,
                 201);
        const QString saraa = first.userId(QStringLiteral("saraa@dovrek.test"));
        QCOMPARE(first
                     .post(QStringLiteral("/messages/send"),
                           QJsonObject{{"receiverId", saraa}, {"text", "restart"}}, token)
                     .status,
                 201);
        // Read while the first server still owns the folder, to be compared byte for byte after
        // the restart. A newly made certificate would differ, and clients that had added the old
        // CA would no longer accept the server.
        const QByteArray ca = readAll(first.caFile());
        const QByteArray cert = readAll(dir.filePath(QStringLiteral("server.pem")));
        // Stopping comes before the files are read and before the second server uses the folder.
        // Code 0 means it ended by itself on SIGTERM; a killed server would give -1.
        QCOMPARE(first.stop(), 0);
        // Tokens are kept as digests only.
        QVERIFY(!readAll(dir.filePath(QStringLiteral("state.json"))).contains(token.toUtf8()));
        // Masks out all but the read rights of group and others and expects none to be left. The
        // owner's rights are not looked at.
        QCOMPARE(QFile::permissions(dir.filePath(QStringLiteral("ca-key.pem"))) &
                     (QFileDevice::ReadGroup | QFileDevice::ReadOther),
                 QFileDevice::Permissions());

        DevServer second({}, dir.path());
        QVERIFY2(second.start(), qPrintable(second.stderrText()));
        QCOMPARE(readAll(second.caFile()), ca);
        QCOMPARE(readAll(dir.filePath(QStringLiteral("server.pem"))), cert);
        // The access token was issued by the first server, so this request shows two things: the
        // review was saved, and the session is still valid.
        QCOMPARE(second.get(QStringLiteral("/apps/focusflow/reviews"), token)
                     .array()
                     .first()
                     .toObject()
                     .value(QStringLiteral("comment"))
                     .toString(),
                 QStringLiteral("Хадгалагдсан"));
        QCOMPARE(second.get(QStringLiteral("/messages/") + saraa, token)
                     .array()
                     .last()
                     .toObject()
                     .value(QStringLiteral("text"))
                     .toString(),
                 QStringLiteral("restart"));
        // The refresh token must outlive the restart as well, or users would have to sign in again
        // once their access token runs out.
        QCOMPARE(
            second
                .post(QStringLiteral("/auth/refresh"),
                      QJsonObject{{"refreshToken", tokens.value(QStringLiteral("refreshToken"))}})
                .status,
            200);
        QCOMPARE(second.stop(), 0);
    }

    // The first server keeps its port for the whole test, and the second is told to use the same
    // one. It gets a data folder of its own, so the port is the one thing they compete for. The
    // port can be read from baseUrl only after start(); before that it is 0.
    void aPortInUseIsRefused() {
        DevServer first;
        QVERIFY(first.start());
        QTemporaryDir dir;
        const Exit second =
            runServer({QStringLiteral("--port"), QString::number(QUrl(first.baseUrl()).port()),
                       QStringLiteral("--data-dir"), dir.path(), QStringLiteral("--assets-dir"),
                       DevServer::sharedAssetsDir()});
        QCOMPARE(second.code, 1);
        QVERIFY(second.output.contains(QStringLiteral("in use")));
    }

    void aDamagedStateFileIsNeitherUsedNorOverwritten() {
        QTemporaryDir dir;
        {
            // A complete run creates a valid state file. The block ends this server before the
            // file is changed, so it cannot write over the damage.
            DevServer server({}, dir.path());
            QVERIFY(server.start());
            QCOMPARE(server.stop(), 0);
        }
        QFile state(dir.filePath(QStringLiteral("state.json")));
        // Opening for writing empties the file, and the text that replaces it breaks off in the
        // middle of a JSON object. Closing it puts the bytes on disk before the next process reads
        // them.
        QVERIFY(state.open(QIODevice::WriteOnly));
        state.write("{\"version\": 1, \"accounts\": ");
        state.close();
        const Exit refused =
            runServer({QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--data-dir"),
                       dir.path(), QStringLiteral("--assets-dir"), DevServer::sharedAssetsDir()});
        // The server has to give up instead of starting with fresh data, and its message must name
        // the option that helps. The file is compared afterwards because someone may still want to
        // rescue it.
        QCOMPARE(refused.code, 1);
        QVERIFY(refused.output.contains(QStringLiteral("--reset")));
        QCOMPARE(readAll(dir.filePath(QStringLiteral("state.json"))),
                 QByteArray("{\"version\": 1, \"accounts\": "));

        // With --reset the same folder is usable again. The two friend requests below come from
        // the seed, which shows that the data was set up anew and not left empty.
        DevServer reset({QStringLiteral("--reset"), QStringLiteral("--control")}, dir.path());
        QVERIFY(reset.start());
        const QString token = reset.tokensFor(QStringLiteral("bat@dovrek.test"))
                                  .value(QStringLiteral("accessToken"))
                                  .toString();
        QCOMPARE(reset.get(QStringLiteral("/friends/requests"), token).array().size(), 2);
    }

    // Looks at the certificate from both sides: the names it is made out to, and whether a client
    // accepts it with and without the CA.
    void theCertificateIsForLoopbackAndTrustedOnlyThroughItsCa() {
        DevServer server;
        QVERIFY(server.start());
        const auto certs =
            QSslCertificate::fromPath(server.dataDir() + QStringLiteral("/server.pem"));
        QCOMPARE(certs.size(), 1);
        const auto names = certs.first().subjectAlternativeNames();
        QVERIFY(names.values(QSsl::IpAddressEntry).contains(QStringLiteral("127.0.0.1")));
        QVERIFY(names.values(QSsl::DnsEntry).contains(QStringLiteral("localhost")));
        // A 404 is the good result here: it is an HTTP answer, so the encrypted connection by name
        // was accepted. A refused certificate would leave the status at 0.
        QCOMPARE(server
                     .get(QStringLiteral("https://localhost:%1/no/such/path")
                              .arg(QUrl(server.baseUrl()).port()))
                     .status,
                 404);

        // A client that has not been given the CA refuses the connection.
        QSslSocket socket;
        // The CA list is set to the system's own explicitly, so the result does not depend on what
        // the default configuration of this process holds.
        QSslConfiguration plain = QSslConfiguration::defaultConfiguration();
        plain.setCaCertificates(QSslConfiguration::systemCaCertificates());
        socket.setSslConfiguration(plain);
        socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"),
                                      quint16(QUrl(server.baseUrl()).port()));
        QVERIFY(!socket.waitForEncrypted(10'000));
        // waitForEncrypted also returns false on a timeout or a refused connection. Recorded
        // handshake errors show that the certificate was the reason.
        QVERIFY(!socket.sslHandshakeErrors().isEmpty());
    }
};

// A core application is enough for processes, sockets and the event loop, so these tests run
// without a display.
QTEST_GUILESS_MAIN(DevServerLifecycleTest)
#include "tst_devserver_lifecycle.moc"
