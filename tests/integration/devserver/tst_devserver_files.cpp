// Chat uploads and the server's footing against bad requests.
#include "DevServer.h"

#include <QHttpMultiPart>
#include <QJsonArray>
#include <QRandomGenerator>
#include <QSslSocket>
#include <QTest>

using dovrek::test::DevServer;

namespace {

// 50 * 1024 * 1024 bytes. The size test sends exactly this many and then one more, so the limit
// itself is still accepted.
constexpr qint64 kLimit = 52'428'800;

// Builds a form with a single file part. The two-argument arg() fills both places in one pass, so
// a percent sign in a file name is not taken for a placeholder. Neither value is escaped, so the
// caller must write quotes and backslashes the way a quoted header value needs them. The form is
// returned without a parent, so it belongs to whoever receives it.
QHttpMultiPart *form(const QByteArray &field, const QString &fileName, const QByteArray &content) {
    auto *multi = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    QHttpPart part;
    part.setHeader(QNetworkRequest::ContentDispositionHeader,
                   QStringLiteral("form-data; name=\"%1\"; filename=\"%2\"")
                       .arg(QString::fromLatin1(field), fileName));
    part.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/octet-stream"));
    part.setBody(content);
    multi->append(part);
    return multi;
}

} // namespace

// One server and one access token, set up in initTestCase(), serve nearly all the tests here. That
// is why the tests for refused input end with an ordinary request: if bad input brought the server
// down, the tests after it would fail too.
class DevServerFilesTest : public QObject {
    Q_OBJECT

private slots:
    // If the server does not start, the failure here makes Qt Test skip all the test functions, so
    // none of them runs with an empty token.
    void initTestCase() {
        m_server = std::make_unique<DevServer>(QStringList{QStringLiteral("--control")});
        QVERIFY2(m_server->start(), qPrintable(m_server->stderrText()));
        m_token = m_server->tokensFor(QStringLiteral("bat@dovrek.test"))
                      .value(QStringLiteral("accessToken"))
                      .toString();
    }

    void uploadAndFetch() {
        QByteArray content(300'000, Qt::Uninitialized);
        // The fixed seed gives the same bytes on every run. The buffer starts uninitialized and is
        // filled in 4-byte words: 300,000 / 4 = 75,000 words, with no remainder. Keep the size a
        // multiple of four, or the last bytes stay undefined.
        QRandomGenerator(7).fillRange(reinterpret_cast<quint32 *>(content.data()),
                                      content.size() / 4);
        const auto r =
            m_server->upload(QStringLiteral("/messages/upload"),
                             form("file", QStringLiteral("зураг 1.png"), content), m_token);
        QCOMPARE(r.status, 201);
        QCOMPARE(r.object().value(QStringLiteral("filename")).toString(),
                 QStringLiteral("зураг 1.png"));
        QCOMPARE(r.object().value(QStringLiteral("size")).toInteger(), content.size());
        const QString url = r.object().value(QStringLiteral("url")).toString();
        QVERIFY(url.startsWith(m_server->baseUrl() + QStringLiteral("/files/uploads/")));

        // Opened from a chat message in a browser: no token, offered as a download.
        const auto file = m_server->get(url);
        QCOMPARE(file.status, 200);
        QCOMPARE(file.body, content);
        QVERIFY(file.headers.value("content-disposition").startsWith("attachment"));
        QCOMPARE(file.headers.value("x-content-type-options"), QByteArray("nosniff"));
        // Swaps the last part of the file's URL for a dot name in the same folder, which must not
        // be served.
        QCOMPARE(
            m_server->get(url.left(url.lastIndexOf(QLatin1Char('/'))) + QStringLiteral("/.partial"))
                .status,
            404);

        // A download resumed with the file's ETag gets the rest; with another
        // one, the whole file.
        const QByteArray etag = file.headers.value("etag");
        // Quotes at both ends mean a strong ETag. A weak one starts with W/ and would fail here,
        // and If-Range works only with strong ones.
        QVERIFY(etag.startsWith('"') && etag.endsWith('"'));
        // The range is open-ended: from offset 1000 of 300,000 bytes, the answer must hold the
        // remaining 299,000.
        const auto rest = m_server->get(url, {}, {{"Range", "bytes=1000-"}, {"If-Range", etag}});
        QCOMPARE(rest.status, 206);
        QCOMPARE(rest.body, content.mid(1000));
        const auto whole =
            m_server->get(url, {}, {{"Range", "bytes=1000-"}, {"If-Range", "\"other\""}});
        QCOMPARE(whole.status, 200);
        QCOMPARE(whole.body, content);
    }

    // The C++ literal puts two backslashes in the header for every four in the source, and inside
    // a quoted header value such a pair stands for one. The name sent is therefore ..\..\evil.txt,
    // and only evil.txt may come back.
    void namesAreReducedToTheirLastPart() {
        const auto r =
            m_server->upload(QStringLiteral("/messages/upload"),
                             form("file", QStringLiteral("..\\\\..\\\\evil.txt"), "x"), m_token);
        QCOMPARE(r.status, 201);
        QCOMPARE(r.object().value(QStringLiteral("filename")).toString(),
                 QStringLiteral("evil.txt"));
    }

    void theSizeLimit_data() {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<int>("status");
        QTest::newRow("exactly 50 MiB") << kLimit << 201;
        QTest::newRow("one byte more") << kLimit + 1 << 413;
    }

    void theSizeLimit() {
        QFETCH(qint64, size);
        QFETCH(int, status);
        const auto r = m_server->upload(
            QStringLiteral("/messages/upload"),
            form("file", QStringLiteral("big.bin"), QByteArray(size, 'a')), m_token);
        QCOMPARE(r.status, status);
        if (status == 201)
            QCOMPARE(r.object().value(QStringLiteral("size")).toInteger(), size);
        else
            QVERIFY(!r.message().isEmpty());
        // The connection is still good for the next call.
        QCOMPARE(m_server->get(QStringLiteral("/friends"), m_token).status, 200);
    }

    // The first upload is a well-formed form whose part has the wrong field name; the second is
    // not a form at all. Both must end in 400, not in a server error.
    void badUploads() {
        const auto noField =
            m_server->upload(QStringLiteral("/messages/upload"),
                             form("document", QStringLiteral("a.txt"), "x"), m_token);
        QCOMPARE(noField.status, 400);
        QVERIFY(!noField.message().isEmpty());
        const auto notMultipart =
            m_server->postRaw(QStringLiteral("/messages/upload"), "{\"file\": \"x\"}", m_token);
        QCOMPARE(notMultipart.status, 400);
        QCOMPARE(m_server->get(QStringLiteral("/friends"), m_token).status, 200);
    }

    // Garbage on the wire gets an error or a closed connection, and the
    // server goes on serving.
    void garbageRequests_data() {
        QTest::addColumn<QByteArray>("raw");
        QTest::newRow("not http") << QByteArray("\x01\x02hello\r\n\r\n");
        QTest::newRow("bad request line") << QByteArray("GET\r\n\r\n");
        QTest::newRow("huge header")
            << QByteArray("GET /apps HTTP/1.1\r\nX: " + QByteArray(100'000, 'a') + "\r\n\r\n");
        // Announces 900 body bytes but sends two, so the server may go on waiting for the rest.
        // Silence is an accepted outcome, and the read loop in garbageRequests() gives up by
        // itself.
        QTest::newRow("lying length") << QByteArray(
            "POST /auth/refresh HTTP/1.1\r\nHost: x\r\nContent-Length: 900\r\n\r\n{}");
        QTest::newRow("negative length")
            << QByteArray("POST /auth/refresh HTTP/1.1\r\nHost: x\r\nContent-Length: -5\r\n\r\n{}");
        // The chunk size must be a hexadecimal number, and zz is not one.
        QTest::newRow("bad chunks") << QByteArray(
            "POST /auth/refresh HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n");
        // The start of the range has twenty digits and is larger than the highest unsigned 64-bit
        // value, 18446744073709551615, so it cannot be parsed into an ordinary integer.
        QTest::newRow("huge range")
            << QByteArray("GET /assets/icons/x.png HTTP/1.1\r\nHost: x\r\nRange: "
                          "bytes=99999999999999999999-\r\n\r\n");
        QTest::newRow("unknown path")
            << QByteArray("GET /nothing HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    }

    void garbageRequests() {
        QFETCH(QByteArray, raw);
        QSslSocket socket;
        // Connects by address but has the certificate checked against the name localhost.
        socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"),
                                      quint16(QUrl(m_server->baseUrl()).port()),
                                      QStringLiteral("localhost"));
        QVERIFY(socket.waitForEncrypted(10'000));
        socket.write(raw);
        socket.flush();
        QByteArray answer;
        // Collects the answer until 600 ms pass without data or the server closes the connection;
        // waitForReadyRead() returns false in both cases.
        while (socket.waitForReadyRead(600))
            answer += socket.readAll();
        socket.abort();
        // The prefix is nine characters long, so index 9 holds the first digit of the status. Any
        // 4xx passes, while 200 or 500 fails. An empty answer skips the check, because closing the
        // connection is allowed.
        if (answer.startsWith("HTTP/1.1 "))
            QVERIFY2(answer.mid(9, 1) == "4", answer.left(60).constData());
        const auto alive = m_server->get(QStringLiteral("/apps/featured"), m_token);
        QCOMPARE(alive.status, 200);
    }

    void unknownPathsAnswerInJson() {
        const auto r = m_server->get(QStringLiteral("/no/such/path"), m_token);
        QCOMPARE(r.status, 404);
        QVERIFY(!r.message().isEmpty());
        // The control interface is there only when asked for.
        DevServer plain;
        QVERIFY(plain.start());
        QCOMPARE(plain.get(QStringLiteral("/control/users")).status, 404);
    }

private:
    std::unique_ptr<DevServer> m_server;
    QString m_token;
};

// The moc file is included below because the Q_OBJECT class is defined in this source file and not
// in a header.
QTEST_MAIN(DevServerFilesTest)
#include "tst_devserver_files.moc"
