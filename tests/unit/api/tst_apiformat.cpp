/*
 * Checks how HTTP bodies turn into JSON values and back, how a failed response becomes an error
 * message, what the request log hides, which addresses the extra CA covers, and how a client with
 * an unusable configuration fails. Table cases come in pairs: a `_data` slot declares typed
 * columns and rows, and Qt Test runs the slot of the same name once per row, which fetches the
 * columns by name and type. Expected results are mostly exact text, so key order, mask text and
 * character counts all matter. Only the last case builds a client and awaits a request; the others
 * call the functions directly.
 */
#include "AwaitTask.h"

#include "core/api/ApiClient.h"
#include "core/api/HttpLog.h"
#include "core/api/Https.h"
#include "core/storage/SecureStorage.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

using namespace dovrek;

namespace {

// Uses the decoder under test, so text that is not valid JSON comes back as a string value instead
// of failing. json("upstream down") relies on that to make a plain-text body; a typo in a JSON
// literal would silently become a string too.
QJsonValue json(const char *text) {
    return decodeBody(QByteArray(text));
}

} // namespace

// The object has no fields, so no case depends on another and each can be run alone by name.
class TestApiFormat : public QObject {
    Q_OBJECT

private slots:
    // One complete JSON value decodes to itself, blank bytes give null, and whatever else arrives
    // is kept as text, so a caller always has something to show for these inputs.
    void decodesBodies_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QJsonValue>("expected");
        QTest::newRow("object") << QByteArray("{\"a\":1}") << QJsonValue(QJsonObject{{"a", 1}});
        QTest::newRow("array") << QByteArray("[1,2]") << QJsonValue(QJsonArray{1, 2});
        QTest::newRow("bool") << QByteArray("true") << QJsonValue(true);
        QTest::newRow("string") << QByteArray("\"ok\"") << QJsonValue("ok");
        QTest::newRow("empty") << QByteArray(" \n") << QJsonValue();
        // A decoder that wrapped the bytes in brackets to accept bare scalars would read this as
        // an array of two numbers. The row demands text instead.
        QTest::newRow("two values are text") << QByteArray("1,2") << QJsonValue("1,2");
        QTest::newRow("html") << QByteArray("<h1>Bad gateway</h1>")
                              << QJsonValue("<h1>Bad gateway</h1>");
        // A truncated body stays available as text, which is why the log needs a way to mask text
        // that does not parse.
        QTest::newRow("cut JSON is text") << QByteArray("{\"a\":") << QJsonValue("{\"a\":");
    }
    void decodesBodies() {
        QFETCH(QByteArray, bytes);
        QFETCH(QJsonValue, expected);
        QCOMPARE(decodeBody(bytes), expected);
    }

    void encodesBodies() {
        QCOMPARE(encodeBody(QJsonObject{{"appId", "a1"}}), QByteArray("{\"appId\":\"a1\"}"));
        QCOMPARE(encodeBody(QJsonValue("x\"y")), QByteArray("\"x\\\"y\""));
        QCOMPARE(encodeBody(QJsonValue(5)), QByteArray("5"));
        // Null stands for "no body" and gives no bytes at all, not the word `null`. This mirrors
        // the blank row in decodesBodies_data.
        QCOMPARE(encodeBody(QJsonValue()), QByteArray());
    }

    // The status comes first. A `message` field, a list of messages joined with "; ", or short
    // plain text follows after a colon; without any of these the reason phrase follows after a
    // blank.
    void httpErrorMessages_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QJsonValue>("body");
        QTest::addColumn<QString>("message");
        QTest::newRow("message field")
            << 404 << "Not Found" << json("{\"message\":\"App not found\"}")
            << "HTTP 404: App not found";
        QTest::newRow("message list")
            << 400 << "Bad Request" << json("{\"message\":[\"rating too big\",\"comment empty\"]}")
            << "HTTP 400: rating too big; comment empty";
        QTest::newRow("no message") << 500 << "Internal Server Error" << json("{\"code\":1}")
                                    << "HTTP 500 Internal Server Error";
        QTest::newRow("short text")
            << 502 << "Bad Gateway" << json("upstream down") << "HTTP 502: upstream down";
        // This body is text as well, but markup does not belong in a one-line message, so the
        // reason phrase takes its place.
        QTest::newRow("html page")
            << 502 << "Bad Gateway" << json("<html>gateway</html>") << "HTTP 502 Bad Gateway";
        // With neither a body nor a reason, no colon or trailing blank may be left behind.
        QTest::newRow("nothing") << 418 << "" << QJsonValue() << "HTTP 418";
    }
    void httpErrorMessages() {
        QFETCH(int, status);
        QFETCH(QString, reason);
        QFETCH(QJsonValue, body);
        QFETCH(QString, message);
        const HttpError e(status, reason, body);
        QCOMPARE(e.kind(), Error::Kind::Http);
        QCOMPARE(e.message(), message);
        QCOMPARE(e.status(), status);
        // The decoded body is kept unchanged even where the message leaves it out, so a caller can
        // still read fields such as `code`.
        QCOMPARE(e.body(), body);
    }

    // The key decides, not the value: a string, a whole object and even null are all replaced by
    // the same mask, also inside an array within an array.
    void masksTokensAtAnyDepth() {
        const QJsonValue body = json(
            R"({"accessToken":"a1","list":[{"refreshToken":"r1","n":1},[{"accessToken":{"x":1}}]],
                "user":{"refreshToken":null,"name":"Бат"}})");
        const QByteArray shown = encodeBody(HttpLog::masked(body));
        // QJsonObject writes its keys in sorted order, so `n` comes before `refreshToken` here
        // although the input has them the other way round.
        QCOMPARE(shown,
                 QByteArray("{\"accessToken\":\"***\",\"list\":[{\"n\":1,\"refreshToken\":\"***\"},"
                            "[{\"accessToken\":\"***\"}]],\"user\":{\"name\":\"Бат\","
                            "\"refreshToken\":\"***\"}}"));
    }

    void masksPaymentSecretsAndLicenceKeys() {
        const QJsonValue body =
            json(R"({"clientSecret":"pi_1_secret_2","items":[{"appId":"a","licenseKey":"K-1"}]})");
        QCOMPARE(
            encodeBody(HttpLog::masked(body)),
            QByteArray(R"({"clientSecret":"***","items":[{"appId":"a","licenseKey":"***"}]})"));
    }

    // Addresses that grant a download to whoever holds them, and the sign-in
    // session that hands out the tokens to whoever polls it.
    void masksCapabilities() {
        const QJsonObject release{{"downloadUrl", "https://cdn.example/b.exe?sig=2"},
                                  {"version", "1.2.0"}};
        const QJsonObject body{{"url", "https://cdn.example/a.exe?X-Sig=s1"},
                               {"filename", "a.exe"},
                               {"sessionId", "sess-1"},
                               {"authUrl", "https://id.example/a?state=sess-1"},
                               {"release", release}};
        // A file name is neither masked nor shown: "a.exe" is reported as 5 characters. The
        // version passes unchanged, also inside the nested object.
        const QJsonObject shown{
            {"url", "***"},
            {"filename", "(5 chars)"},
            {"sessionId", "***"},
            {"authUrl", "***"},
            {"release", QJsonObject{{"downloadUrl", "***"}, {"version", "1.2.0"}}}};
        QCOMPARE(HttpLog::masked(body), QJsonValue(shown));
        // Cut short, as a long body is.
        QCOMPARE(HttpLog::maskedText("{\"url\":\"https://cdn.example/a.exe?sig=1\",\"size\":"),
                 QStringLiteral("{\"url\":\"***\",\"size\":"));
    }

    // The card service's own spelling: every "*_secret" and the payment
    // method with the card's details, at any depth and in cut text.
    void masksCardServiceSecrets() {
        // `client_secret` appears both at the top and inside error.payment_intent.
        // `ephemeral_Secret` requires the suffix to match regardless of case, and `setup_secret`
        // holds a number, so masking cannot depend on the value being a string.
        const QJsonValue body = json(
            "{\"id\":\"pi_1\",\"client_secret\":\"pi_1_secret_2\",\"status\":\"succeeded\","
            "\"payment_method\":{\"card\":{\"last4\":\"4242\",\"exp_year\":2031}},"
            "\"error\":{\"payment_intent\":{\"client_secret\":\"pi_1_secret_2\"},\"code\":\"x\"},"
            "\"ephemeral_Secret\":\"s\",\"setup_secret\":7}");
        const QString shown = QString::fromUtf8(encodeBody(HttpLog::masked(body)));
        // The quotes and the colon in the last two needles matter: a bare `s` would also match
        // `status`, while `:7` can only come from the unmasked number.
        QVERIFY2(!shown.contains("pi_1_secret") && !shown.contains("4242") &&
                     !shown.contains("2031") && !shown.contains("\"s\"") && !shown.contains(":7"),
                 qPrintable(shown));
        QVERIFY(shown.contains("\"status\":\"succeeded\"") && shown.contains("\"id\":\"pi_1\""));
        // The text ends inside the open `payment_method` object, so no closing brace marks the end
        // of the value. Everything from there on collapses into one mask.
        const QString cut =
            HttpLog::maskedText("{\"id\":\"pi_1\",\"client_secret\":\"pi_1_secret_2\",\"payment_"
                                "method\":{\"card\":{\"last4\":\"4242\"");
        const QString cutShown =
            QStringLiteral("{\"id\":\"pi_1\",\"client_secret\":\"***\",\"payment_method\":\"***\"");
        QCOMPARE(cut, cutShown);
    }

    // People's data is logged by its shape: ids, counts and lengths.
    void showsPersonalDataByShapeOnly() {
        const QJsonValue friends = json("[{\"id\":\"u1\",\"email\":\"tuya@mail.mn\","
                                        "\"displayName\":\"Туяа Бат\",\"isOnline\":true},"
                                        "{\"id\":\"u2\",\"email\":\"bold@mail.mn\",\"displayName\":"
                                        "\"Болд\",\"avatarUrl\":\"https://x/a.png\"}]");
        // Log lines have a maximum width, so they are joined with nothing in between; a text
        // broken across two lines would otherwise escape the search.
        const QString list = HttpLog::bodyLines(friends).join(QString());
        QVERIFY2(list.startsWith("(2 items)"), qPrintable(list));
        for (const char *secret : {"tuya@", "bold@", "Туяа", "Болд", "https://x"})
            QVERIFY2(!list.contains(QString::fromUtf8(secret)), qPrintable(list));
        QVERIFY(list.contains("\"id\":\"u1\"") && list.contains("\"email\":\"(12 chars)\""));

        const QString message =
            HttpLog::bodyLines(
                json("{\"receiverId\":\"u2\",\"text\":\"Сайн уу? https://f.mn/x.pdf\"}"))
                .join('\n');
        // The length counts QString characters, not UTF-8 bytes: the text has 27, while its six
        // Cyrillic letters would bring the byte count to 33.
        QVERIFY2(message.contains("receiverId: \"u2\"") &&
                     message.contains("text: \"(27 chars)\"") && !message.contains("f.mn"),
                 qPrintable(message));
        const QString upload =
            HttpLog::bodyLines(
                json("{\"url\":\"https://f.mn/x.pdf\",\"filename\":\"гэрээ.pdf\",\"size\":1200}"))
                .join('\n');
        QVERIFY2(!upload.contains("f.mn") && !upload.contains("гэрээ") &&
                     upload.contains("size: 1200"),
                 qPrintable(upload));
        const QString cutMessages = QStringLiteral(
            "[{\"id\":\"m1\",\"text\":\"hello there\",\"senderId\":\"u1\"},{\"text\":\"cut sho");
        // In cut text only the characters present are counted: "cut sho" gives 7. The shaped value
        // gets a closing quote, but the missing brackets are not added.
        const QString shapedMessages = QString::fromUtf8(
            "[{\"id\":\"m1\",\"text\":\"(11 chars)\",\"senderId\":\"u1\"},{\"text\":\"(7 chars)\"");
        QCOMPARE(HttpLog::maskedText(cutMessages), shapedMessages);
    }

    // The extra CA of a private test backend: its own origin, and another
    // address only when both are on loopback.
    void extraCaScope_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("backend");
        QTest::addColumn<bool>("applies");
        QTest::newRow("backend origin") << "https://store.example/x"
                                        << "https://store.example" << true;
        // An https address without a port means 443, so port 8443 on the same host is another
        // origin.
        QTest::newRow("other port") << "https://store.example:8443/x"
                                    << "https://store.example" << false;
        // A loopback backend must not stretch the private CA to outside hosts, or its certificates
        // would be accepted for public services too.
        QTest::newRow("public card service, loopback backend") << "https://api.stripe.com/v1"
                                                               << "https://127.0.0.1:8443" << false;
        QTest::newRow("loopback card service, loopback backend")
            << "https://127.0.0.1:9443/card"
            << "https://127.0.0.1:8443" << true;
        // Both spellings count as loopback, and the differing ports 1 and 2 show that loopback
        // addresses need not share an origin.
        QTest::newRow("localhost and ::1") << "https://localhost:1/x"
                                           << "https://[::1]:2" << true;
        QTest::newRow("loopback card service, public backend") << "https://127.0.0.1:9443/card"
                                                               << "https://store.example" << false;
        QTest::newRow("CDN of a loopback backend") << "https://cdn.example/a.exe"
                                                   << "https://127.0.0.1:8443" << false;
    }
    void extraCaScope() {
        QFETCH(QString, url);
        QFETCH(QString, backend);
        QFETCH(bool, applies);
        QCOMPARE(extraCaAppliesTo(QUrl(url), QUrl(backend)), applies);
    }

    void logShowsPathsWithoutQueries_data() {
        QTest::addColumn<QUrl>("url");
        QTest::addColumn<QString>("shown");
        QTest::newRow("query and fragment dropped")
            << QUrl("https://api.example/apps?search=a%20b&page=1#top")
            << "https://api.example/apps";
        // The query of a pre-signed address carries the right to download, so it goes, while host,
        // port and path remain to identify the request.
        QTest::newRow("pre-signed download")
            << QUrl("https://cdn.example:8443/f/setup.exe?X-Amz-Signature=abc&X-Amz-Credential=k")
            << "https://cdn.example:8443/f/setup.exe";
        QTest::newRow("user info dropped")
            << QUrl("https://user:pw@cdn.example/f") << "https://cdn.example/f";
        QTest::newRow("sign-in session") << QUrl("https://api.example/auth/google/status/3f2a-99")
                                         << "https://api.example/auth/google/status/***";
        // The base path `/v1` must not prevent the match. `%2F` is an escaped slash inside one
        // segment, so the mask has to cover both `x` and `y`.
        QTest::newRow("session under a base path")
            << QUrl("https://api.example/v1/auth/google/status/x%2Fy?z=1")
            << "https://api.example/v1/auth/google/status/***";
        QTest::newRow("other ids kept") << QUrl("https://api.example/apps/my-app/reviews")
                                        << "https://api.example/apps/my-app/reviews";
    }
    void logShowsPathsWithoutQueries() {
        QFETCH(QUrl, url);
        QFETCH(QString, shown);
        QCOMPARE(HttpLog::shownUrl(url), shown);
    }

    void masksTokensInText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("cut after value") << "{\"accessToken\":\"abc.def\",\"x\":"
                                         << "{\"accessToken\":\"***\",\"x\":";
        // With no closing quote the value runs to the end of the text. The mask supplies the
        // quote, and the blanks around the colon stay as they were.
        QTest::newRow("cut inside value") << "{\"refreshToken\" : \"abc.d"
                                          << "{\"refreshToken\" : \"***\"";
        // The escaped quote belongs to the value; ending the value there would leave its last
        // letter in the log.
        QTest::newRow("escaped quote") << "[\"x\", {\"accessToken\":\"a\\\"b\"}, "
                                       << "[\"x\", {\"accessToken\":\"***\"}, ";
        // An unquoted value is replaced by a quoted mask, so 12345 becomes a string in the shown
        // text.
        QTest::newRow("bare value") << "{\"accessToken\":12345}"
                                    << "{\"accessToken\":\"***\"}";
        QTest::newRow("other keys kept") << "{\"token\":\"t\"}"
                                         << "{\"token\":\"t\"}";
    }
    void masksTokensInText() {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(HttpLog::maskedText(text), shown);
        // A body that could not be parsed reaches the log as a string value, and that route must
        // mask it in the same way.
        QCOMPARE(HttpLog::bodyLines(QJsonValue(text)).join(QString()), shown);
    }

    void longBodiesAreCut() {
        QJsonObject wide{{"description", QString(500, 'x')}, {"id", "a1"}};
        for (const QString &line : HttpLog::bodyLines(wide))
            QVERIFY(line.size() <= HttpLog::kWidth);

        // These 500 objects encode to nearly 12,000 characters, so here the limit on the whole
        // body is tested and not just the width of a line.
        QJsonArray many;
        for (int i = 0; i < 500; ++i)
            many.append(QJsonObject{{"id", i}, {"name", "app"}});
        const QStringList lines = HttpLog::bodyLines(many);
        QVERIFY(lines.last().contains(QLatin1String("more characters")));
        // The allowance of 100 leaves room for what the log adds itself, such as the closing note
        // about the characters left out.
        QVERIFY(lines.join(QString()).size() < HttpLog::kMaxBodyChars + 100);
        for (const QString &line : lines)
            QVERIFY(line.size() <= HttpLog::kWidth);
    }

    void misconfiguredClientFailsClearly_data() {
        QTest::addColumn<QString>("apiUrl");
        QTest::addColumn<bool>("badCaFile");
        QTest::addColumn<QString>("message");
        QTest::newRow("plain http")
            << "http://127.0.0.1:1" << false << "No https:// backend address is configured";
        // The expected text stops before the path, which differs on each run because the file lies
        // in a temporary directory.
        QTest::newRow("unreadable CA file")
            << "https://127.0.0.1:1" << true << "No CA certificate could be read from ";
    }
    void misconfiguredClientFailsClearly() {
        QFETCH(QString, apiUrl);
        QFETCH(bool, badCaFile);
        QFETCH(QString, message);
        QTemporaryDir dir;
        Config c;
        c.apiUrl = QUrl(apiUrl);
        if (badCaFile) {
            c.caFile = dir.filePath("ca.pem");
            QFile f(c.caFile);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("not a certificate");
        }
        // By now the block above has ended and its QFile has been closed and flushed, so the
        // client finds the full text on disk.
        SecureStorage storage;
        ApiClient api(&storage, c);
        try {
            // Constructing the client succeeds even with a bad configuration; the error comes out
            // of the awaited request.
            test::awaitTask(api.get("/apps"));
            QFAIL("request was sent");
        } catch (const Error &e) {
            QCOMPARE(e.kind(), Error::Kind::Connection);
            // A request really sent to port 1 could also end as a Connection error, so the message
            // is what shows that the configuration was the cause.
            QVERIFY2(e.message().startsWith(message), qPrintable(e.message()));
        }
    }
};

// The main function creates a QCoreApplication: no display is needed, but there is an event loop
// for the awaited request.
QTEST_GUILESS_MAIN(TestApiFormat)
#include "tst_apiformat.moc"
