// Starting, stopping and restarting the development backend: options, saved
// state, certificates.
#include "DevServer.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QSslCertificate>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QTest>

using dovrek::test::DevServer;

namespace {

// A code of -1 means that the server did not end normally within the time allowed.
struct Exit {
    int code = -1;
    QString output;
};

// For runs that should end by themselves, such as --help or a refused start. A server that starts
// successfully keeps running, so after 60 seconds it is killed and reported as -1, which fails the
// caller's comparison. The second wait lets the killed process finish before the QProcess is
// destroyed.
Exit runServer(const QStringList &arguments) {
    QProcess p;
    p.start(DevServer::program(QStringLiteral("dovrek-devserver")), arguments);
    if (!p.waitForFinished(60'000)) {
        p.kill();
        p.waitForFinished();
        return {};
    }
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError())};
}

// A missing file and an empty one both come back as an empty array.
QByteArray readAll(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// There are no shared members: each test starts its own server or process, so the tests can run in
// any order. Where the saved state matters, a test keeps a temporary directory of its own and
// passes it to successive servers.
class DevServerLifecycleTest : public QObject {
    Q_OBJECT

private slots:
    // Looks for each name anywhere in the help text and uses the name as the failure message, so a
    // missing option is reported directly.
    void helpListsEveryOption() {
        const Exit help = runServer({QStringLiteral("--help")});
        QCOMPARE(help.code, 0);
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
                                   "--reset",
                                   "--threads",
                                   "--quiet"})
            QVERIFY2(help.output.contains(QLatin1String(option)), option);
    }

    // Code 2 goes with arguments that are wrong in themselves, such as port 70000, above the
    // highest port 65535, or a lifetime that is not a number. Code 1 goes with values that are
    // well formed but name something that does not exist, here a user or an installer file.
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
        QTest::newRow("missing installer")
            << QStringList{QStringLiteral("--installer"), QStringLiteral("/nonexistent/installer")}
            << 1;
    }

    void badOptions() {
        QFETCH(QStringList, arguments);
        QFETCH(int, code);
        QTemporaryDir dir;
        // The usable arguments come first and the row's are appended. In the port row --port
        // therefore appears twice, 0 and then 70000, and the later value must still be refused.
        // Port 0 lets the system choose a free one, so the other rows cannot fail on a port
        // conflict.
        const Exit e = runServer(
            QStringList{QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--data-dir"),
                        dir.path(), QStringLiteral("--assets-dir"), DevServer::sharedAssetsDir()} +
            arguments);
        QCOMPARE(e.code, code);
        QVERIFY(!e.output.isEmpty());
    }

    void stateAndCertificatesSurviveARestart() {
        // Declared before both servers, so it is destroyed after them and the directory outlives
        // their use of it.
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
        // The id is looked up before the restart and used in a path after it, so account ids have
        // to stay the same too.
        const QString saraa = first.userId(QStringLiteral("saraa@dovrek.test"));
        QCOMPARE(first
                     .post(QStringLiteral("/messages/send"),
                           QJsonObject{{"receiverId", saraa}, {"text", "restart"}}, token)
                     .status,
                 201);
        // Both certificates are read while the first server runs and compared byte for byte once
        // the second is up. A newly issued certificate would differ even if it named the same
        // hosts.
        const QByteArray ca = readAll(first.caFile());
        const QByteArray cert = readAll(dir.filePath(QStringLiteral("server.pem")));
        // The first server must be stopped before the second opens the same directory. The checks
        // on the files also come after this, when it no longer writes to them.
        QCOMPARE(first.stop(), 0);
        // Tokens are kept as digests only.
        QVERIFY(!readAll(dir.filePath(QStringLiteral("state.json"))).contains(token.toUtf8()));
        // Masks out everything but the read bits for group and others, and expects nothing left.
        // The owner's permissions play no part.
        QCOMPARE(QFile::permissions(dir.filePath(QStringLiteral("ca-key.pem"))) &
                     (QFileDevice::ReadGroup | QFileDevice::ReadOther),
                 QFileDevice::Permissions());

        // Starts without --control and signs nobody in. The calls below use the tokens issued
        // before the restart, so they succeed only if the sessions were saved.
        DevServer second({}, dir.path());
        QVERIFY2(second.start(), qPrintable(second.stderrText()));
        QCOMPARE(readAll(second.caFile()), ca);
        QCOMPARE(readAll(dir.filePath(QStringLiteral("server.pem"))), cert);
        QCOMPARE(second.get(QStringLiteral("/apps/focusflow/reviews"), token)
                     .array()
                     .first()
                     .toObject()
                     .value(QStringLiteral("comment"))
                     .toString(),
                 QStringLiteral("Хадгалагдсан"));
        // The order of the lists matters here: the new review is expected at the front of its
        // list, the new message at the end of the conversation.
        QCOMPARE(second.get(QStringLiteral("/messages/") + saraa, token)
                     .array()
                     .last()
                     .toObject()
                     .value(QStringLiteral("text"))
                     .toString(),
                 QStringLiteral("restart"));
        QCOMPARE(
            second
                .post(QStringLiteral("/auth/refresh"),
                      QJsonObject{{"refreshToken", tokens.value(QStringLiteral("refreshToken"))}})
                .status,
            200);
        QCOMPARE(second.stop(), 0);
    }

    void aPortInUseIsRefused() {
        DevServer first;
        QVERIFY(first.start());
        QTemporaryDir dir;
        // The second server gets a data directory of its own, so the port is the only thing the
        // two compete for.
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
            // A normal start and stop leaves a state file to damage. The block ends the server's
            // life before the file is rewritten.
            DevServer server({}, dir.path());
            QVERIFY(server.start());
            QCOMPARE(server.stop(), 0);
        }
        QFile state(dir.filePath(QStringLiteral("state.json")));
        QVERIFY(state.open(QIODevice::WriteOnly));
        // Opening with WriteOnly has emptied the file, and this text breaks off before the value
        // of accounts, so it is not valid JSON.
        state.write("{\"version\": 1, \"accounts\": ");
        state.close();
        const Exit refused =
            runServer({QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--data-dir"),
                       dir.path(), QStringLiteral("--assets-dir"), DevServer::sharedAssetsDir()});
        QCOMPARE(refused.code, 1);
        // The error has to name the option that gets the user out of this situation.
        QVERIFY(refused.output.contains(QStringLiteral("--reset")));
        QCOMPARE(readAll(dir.filePath(QStringLiteral("state.json"))),
                 QByteArray("{\"version\": 1, \"accounts\": "));

        // The same directory that was just refused must be accepted with --reset. The two friend
        // requests expected below can only come from the data a fresh server begins with, as the
        // damaged file holds none.
        DevServer reset({QStringLiteral("--reset"), QStringLiteral("--control")}, dir.path());
        QVERIFY(reset.start());
        const QString token = reset.tokensFor(QStringLiteral("bat@dovrek.test"))
                                  .value(QStringLiteral("accessToken"))
                                  .toString();
        QCOMPARE(reset.get(QStringLiteral("/friends/requests"), token).array().size(), 2);
    }

    void theCertificateIsForLoopbackAndTrustedOnlyThroughItsCa() {
        DevServer server;
        QVERIFY(server.start());
        const auto certs =
            QSslCertificate::fromPath(server.dataDir() + QStringLiteral("/server.pem"));
        // fromPath() returns every certificate in the file, so a size of one means that the CA
        // certificate is not bundled with the server's.
        QCOMPARE(certs.size(), 1);
        const auto names = certs.first().subjectAlternativeNames();
        QVERIFY(names.values(QSsl::IpAddressEntry).contains(QStringLiteral("127.0.0.1")));
        QVERIFY(names.values(QSsl::DnsEntry).contains(QStringLiteral("localhost")));
        // Connects by name where baseUrl() may use the address. A 404 is enough: it can only
        // arrive once the TLS handshake has succeeded for localhost.
        QCOMPARE(server
                     .get(QStringLiteral("https://localhost:%1/no/such/path")
                              .arg(QUrl(server.baseUrl()).port()))
                     .status,
                 404);

        // A client that has not been given the CA refuses the connection.
        QSslSocket socket;
        // Replaces the CA list instead of relying on the default one, which may have been extended
        // within this process. With the system's CAs alone, nothing vouches for the server's
        // certificate.
        QSslConfiguration plain = QSslConfiguration::defaultConfiguration();
        plain.setCaCertificates(QSslConfiguration::systemCaCertificates());
        socket.setSslConfiguration(plain);
        socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"),
                                      quint16(QUrl(server.baseUrl()).port()));
        QVERIFY(!socket.waitForEncrypted(10'000));
        // waitForEncrypted() also returns false on a timeout or a refused connection. Recorded
        // handshake errors show that the certificate was the reason.
        QVERIFY(!socket.sslHandshakeErrors().isEmpty());
    }
};

QTEST_GUILESS_MAIN(DevServerLifecycleTest)
#include "tst_devserver_lifecycle.moc"
