// The development backend spoken to through the client's own ApiClient: every
// backend path the client calls, with the fields and types it reads, tokens
// kept in the secure store and renewed in real use.
#include "Contract.h"
#include "DevServer.h"

#include "AwaitTask.h"
#include "core/api/ApiClient.h"
#include "core/api/HttpError.h"
#include "core/storage/SecureStorage.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <functional>
#include <memory>

using dovrek::ApiClient;
using dovrek::ApiResponse;
using dovrek::HttpError;
using dovrek::SecureStorage;
using dovrek::test::awaitTask;
using dovrek::test::DevServer;
namespace contract = dovrek::test::contract;

namespace {

// The auto-approved sign-in is expected to end as this user, whose id the token controls are later
// called with.
const QString kBat = QStringLiteral("bat@dovrek.test");

// Empty when every element of `list` is an object the check accepts.
QString checkEach(const QJsonValue &list,
                  const std::function<QString(const QJsonObject &)> &check) {
    // toArray() turns anything that is not a list into an empty array, so without this test a
    // missing field would pass as a list with no faults.
    if (!list.isArray())
        return QStringLiteral("not a list");
    // The first fault ends the walk. An empty list has none and passes, so callers that need rows
    // test the size themselves.
    for (const QJsonValue &v : list.toArray()) {
        const QString fault = v.isObject() ? check(v.toObject()) : QStringLiteral("not an object");
        if (!fault.isEmpty())
            return fault;
    }
    return {};
}

// Returns an empty object when no element matches or `list` is no list, which callers test with
// isEmpty() or through a field that then reads as undefined.
QJsonObject findById(const QJsonValue &list, const QString &key, const QString &id) {
    for (const QJsonValue &v : list.toArray())
        if (v.toObject().value(key).toString() == id)
            return v.toObject();
    return {};
}

// A missing key, a value that is not a string and a `v` that is not an object all come back as an
// empty string, so a caller that needs the field tests for emptiness or compares with a known
// value.
QString str(const QJsonValue &v, const char *key) {
    return v.toObject().value(QLatin1String(key)).toString();
}

} // namespace

// Qt Test runs the private slots in the order they are declared, and these share one server, one
// token store and one client. signInStoresTokens comes first because later slots use its tokens,
// and refusedRenewalSignsOut comes last because it leaves the store empty. A new slot has to be
// placed with the server state it needs and leaves behind in mind.
class ApiContractTest : public QObject {
    Q_OBJECT

private slots:
    // When this slot fails Qt Test skips the test slots but still runs cleanupTestCase, which
    // therefore allows for a missing server.
    void initTestCase() {
        // The slots rely on these options: sign-in completes with nobody opening the address, an
        // invoice stays PENDING until the test pays it through /control, and the bot answers well
        // before the polling loop in messagesSinceSendAndUpload gives up.
        m_server = std::make_unique<DevServer>(
            QStringList{QStringLiteral("--control"), QStringLiteral("--auto-approve"),
                        QStringLiteral("--qpay-pay-delay"), QStringLiteral("0"),
                        QStringLiteral("--bot-reply-delay"), QStringLiteral("100")});
        QVERIFY2(m_server->start(), qPrintable(m_server->stderrText()));

        dovrek::Config config;
        config.apiUrl = QUrl(m_server->baseUrl());
        config.caFile = m_server->caFile();
        // The client is given a plain pointer to the store, so m_storage has to outlive it.
        m_api = std::make_unique<ApiClient>(&m_storage, config);
        m_api->setOnAuthFailure([this] { ++m_authFailures; });
        // Tokens already in the store could give the first request of signInStoresTokens a bearer
        // header, and its 401 would not come.
        awaitTask(m_storage.clearAll());

        // Looked up once here, as both token tests name the user by id.
        m_batId = m_server->userId(kBat);
        QVERIFY(!m_batId.isEmpty());
    }

    // Walks the sign-in from a refused request to stored tokens: start gives a session id, the
    // status path gives the tokens for it, and the test saves them itself.
    void signInStoresTokens() {
        // Before sign-in the catalogue refuses: no bearer header goes out.
        try {
            awaitTask(m_api->get(QStringLiteral("/apps/featured")));
            QFAIL("a request without a token was accepted");
        } catch (const HttpError &e) {
            QCOMPARE(e.status(), 401);
        }
        // The counter began at 0, so this also proves that one refused request reports the failure
        // once, even with no refresh token to try.
        QCOMPARE(m_authFailures, 1);

        const ApiResponse start = awaitTask(m_api->post(QStringLiteral("/auth/google/start")));
        const QString sessionId = str(start.body, "sessionId");
        QVERIFY(!sessionId.isEmpty());
        // The address is checked but not opened, since the server approves the session by itself.
        QVERIFY(QUrl(str(start.body, "authUrl")).scheme() == QLatin1String("https"));

        const ApiResponse status = awaitTask(
            m_api->get(QStringLiteral("/auth/google/status/") + ApiClient::pathSegment(sessionId)));
        const QJsonObject o = status.body.toObject();
        // The first poll must already be complete, as there is no waiting loop here.
        QCOMPARE(o.value(QStringLiteral("status")).toString(), QStringLiteral("complete"));
        // The contract checks return an empty string for a good record. Comparing with QString()
        // makes a failure print the list of faults.
        QCOMPARE(contract::signInUser(o.value(QStringLiteral("user")).toObject()), QString());
        QCOMPARE(str(o.value(QStringLiteral("user")), "email"), kBat);
        const QString access = o.value(QStringLiteral("accessToken")).toString();
        const QString refresh = o.value(QStringLiteral("refreshToken")).toString();
        QVERIFY(!access.isEmpty() && !refresh.isEmpty());
        // From here on the client finds the tokens in the store it shares with this test, and the
        // later slots count as signed in.
        awaitTask(m_storage.saveTokens(access, refresh));

        // The tokens are handed out once.
        const ApiResponse again = awaitTask(
            m_api->get(QStringLiteral("/auth/google/status/") + ApiClient::pathSegment(sessionId)));
        QCOMPARE(str(again.body, "status"), QStringLiteral("expired"));
        QVERIFY(again.body.toObject().value(QStringLiteral("error")).isString());
    }

    // Reads each path in a table and gives the body to that row's check, which returns an empty
    // string or a fault. It has to run before friendsLifecycle, which accepts one friend request
    // and declines another and so takes both off the list counted here.
    void readEndpoints() {
        struct Case {
            const char *name;
            QString path;
            QUrlQuery query;
            std::function<QString(const QJsonValue &)> check;
        };
        const auto appList = [](const QJsonValue &v) {
            return checkEach(v, contract::app);
        };
        // The limit of 5 and the category are what the first row's check holds the answer to.
        QUrlQuery listQuery;
        listQuery.addQueryItem(QStringLiteral("category"), QStringLiteral("security"));
        listQuery.addQueryItem(QStringLiteral("sort"), QStringLiteral("installCount"));
        listQuery.addQueryItem(QStringLiteral("page"), QStringLiteral("1"));
        listQuery.addQueryItem(QStringLiteral("limit"), QStringLiteral("5"));
        QUrlQuery searchQuery;
        // Left unescaped, the & would end the value after "task " and turn the rest into a second
        // parameter. The row asks for a well-formed list and accepts one with no matches.
        searchQuery.addQueryItem(QStringLiteral("search"), QStringLiteral("task & more?"));
        searchQuery.addQueryItem(QStringLiteral("sort"), QStringLiteral("name"));
        QUrlQuery usersQuery;
        // Capital Cyrillic letters test both the encoding of the query and case folding beyond
        // ASCII, as the expected user is Номин.
        usersQuery.addQueryItem(QStringLiteral("q"), QStringLiteral("НОМИН"));

        // Some of the checks hold appList by reference, so it has to live as long as this table.
        const QList<Case> cases{
            {"apps by category", QStringLiteral("/apps"), listQuery,
             [&](const QJsonValue &v) {
                 const QJsonValue items = v.toObject().value(QStringLiteral("items"));
                 // An empty list would pass the category loop without a single comparison, so it
                 // is refused first.
                 if (items.toArray().isEmpty() || items.toArray().size() > 5)
                     return QStringLiteral("1 to 5 items expected");
                 for (const QJsonValue &a : items.toArray())
                     if (str(a, "category") != QLatin1String("security"))
                         return QStringLiteral("an app of another category");
                 return appList(items);
             }},
            {"apps search with reserved characters", QStringLiteral("/apps"), searchQuery,
             [&](const QJsonValue &v) {
                 const QJsonValue items = v.toObject().value(QStringLiteral("items"));
                 return items.isArray() ? appList(items) : QStringLiteral("no items list");
             }},
            {"featured",
             QStringLiteral("/apps/featured"),
             {},
             [&](const QJsonValue &v) {
                 // A body that is not a list also reads as empty here and is refused.
                 return v.toArray().isEmpty() ? QStringLiteral("empty") : appList(v);
             }},
            {"one app",
             QStringLiteral("/apps/taska"),
             {},
             [](const QJsonValue &v) {
                 // A contract fault is reported first. The slug is compared once the record is
                 // sound, to catch a well-formed answer about some other app.
                 const QString fault = contract::app(v.toObject());
                 return fault.isEmpty() && str(v, "slug") != QLatin1String("taska")
                            ? QStringLiteral("another app")
                            : fault;
             }},
            {"reviews",
             QStringLiteral("/apps/taska/reviews"),
             {},
             [](const QJsonValue &v) {
                 // Something other than a list has size 0, so it fails this count as well.
                 return v.toArray().size() < 3 ? QStringLiteral("seed reviews missing")
                                               : checkEach(v, contract::review);
             }},
            {"client version",
             QStringLiteral("/client/version"),
             {},
             [](const QJsonValue &v) {
                 const QJsonObject o = v.toObject();
                 // An empty address is not a valid QUrl, so downloadUrl may be neither missing nor
                 // empty.
                 if (o.value(QStringLiteral("version")).toString().isEmpty() ||
                     !o.value(QStringLiteral("forceUpdate")).isBool() ||
                     !QUrl(o.value(QStringLiteral("downloadUrl")).toString()).isValid() ||
                     !o.value(QStringLiteral("changelog")).isString())
                     return QStringLiteral("version, forceUpdate, downloadUrl, changelog");
                 // Written as QString() because a lambda with no stated return type needs the same
                 // type from every return.
                 return QString();
             }},
            {"licences",
             QStringLiteral("/licenses"),
             {},
             [](const QJsonValue &v) {
                 return v.toArray().size() < 2 ? QStringLiteral("seed licences missing")
                                               : checkEach(v, contract::license);
             }},
            {"friends",
             QStringLiteral("/friends"),
             {},
             [](const QJsonValue &v) {
                 return v.toArray().size() < 3 ? QStringLiteral("seed friends missing")
                                               : checkEach(v, contract::onlineUser);
             }},
            {"friend requests",
             QStringLiteral("/friends/requests"),
             {},
             [](const QJsonValue &v) {
                 return v.toArray().size() < 2 ? QStringLiteral("seed requests missing")
                                               : checkEach(v, contract::friendRequest);
             }},
            {"user search, any case", QStringLiteral("/users/search"), usersQuery,
             [](const QJsonValue &v) {
                 // Exactly one hit is required, so a search that ignored the query and returned
                 // several users would fail. The pending request comes from the server's seed
                 // data.
                 if (v.toArray().size() != 1 ||
                     str(v.toArray().first(), "email") != QLatin1String("nomin@dovrek.test") ||
                     str(v.toArray().first(), "friendStatus") != QLatin1String("pending_sent"))
                     return QStringLiteral("Номин with her pending request expected");
                 return checkEach(v, contract::onlineUser);
             }},
        };
        // A failed QVERIFY2 leaves the slot, so rows after the first bad one are not tried. The
        // row's name in the message tells which one it was.
        for (const Case &c : cases) {
            const ApiResponse r = awaitTask(m_api->get(c.path, c.query));
            QVERIFY2(r.status == 200, c.name);
            const QString fault = c.check(r.body);
            QVERIFY2(fault.isEmpty(),
                     qPrintable(QLatin1String(c.name) + QLatin1String(": ") + fault));
        }
    }

    // Posts a review and reads it back. The new one is looked for at the head of the list, so the
    // test also fixes the newest-first order.
    void postReview() {
        const ApiResponse posted =
            awaitTask(m_api->post(QStringLiteral("/apps/taska/reviews"),
                                  QJsonObject{{"rating", 4}, {"comment", QStringLiteral("Гоё")}}));
        QVERIFY(posted.status >= 200 && posted.status < 300);
        const ApiResponse list = awaitTask(m_api->get(QStringLiteral("/apps/taska/reviews")));
        const QJsonObject newest = list.body.toArray().first().toObject();
        QCOMPARE(newest.value(QStringLiteral("comment")).toString(), QStringLiteral("Гоё"));
        QCOMPARE(newest.value(QStringLiteral("rating")).toInt(), 4);

        // A rating out of range is the server's to refuse, and is not retried.
        try {
            awaitTask(m_api->post(QStringLiteral("/apps/taska/reviews"),
                                  QJsonObject{{"rating", 9}, {"comment", ""}}));
            QFAIL("rating 9 accepted");
        } catch (const HttpError &e) {
            QCOMPARE(e.status(), 400);
        }
    }

    // Follows an installer from the catalogue entry through the address lookup to the file on
    // disk, and compares it with the checksum the catalogue gave.
    void downloadInstallerMatchesChecksum() {
        const ApiResponse app = awaitTask(m_api->get(QStringLiteral("/apps/taska")));
        const QString appId = str(app.body, "id");
        const QString checksum = str(app.body, "checksumSha256");
        QVERIFY(!checksum.isEmpty());

        const ApiResponse where =
            awaitTask(m_api->get(QStringLiteral("/downloads/") + ApiClient::pathSegment(appId) +
                                 QStringLiteral("/url")));
        const QUrl url(str(where.body, "url"));
        const QString filename = str(where.body, "filename");
        QCOMPARE(url.scheme(), QStringLiteral("https"));
        // The name becomes part of a local path below, where a slash would point to a folder that
        // does not exist or lies elsewhere.
        QVERIFY(!filename.isEmpty() && !filename.contains(QLatin1Char('/')));

        QTemporaryDir dir;
        const QString target = dir.filePath(filename);
        QCryptographicHash streamed(QCryptographicHash::Sha256);
        dovrek::DownloadOptions options;
        // Hashes the chunks as they are handed over. The hash is captured by reference and must
        // stay alive until the download has been awaited.
        options.onData = [&](QByteArrayView chunk) {
            streamed.addData(chunk);
        };
        awaitTask(m_api->download(url, target, options));
        QCOMPARE(QString::fromLatin1(streamed.result().toHex()), checksum);

        QFile file(target);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The streamed digest covers the chunks given to onData, while this one covers the bytes
        // written to disk. Both must match, so a chunk lost on either way shows up.
        QCOMPARE(QString::fromLatin1(
                     QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex()),
                 checksum);

        // A paid app the user does not own has no download address.
        const ApiResponse paid = awaitTask(m_api->get(QStringLiteral("/apps/nuudel-notes")));
        // This holds only while the app is not owned, so the slot has to stay ahead of
        // qpayInvoiceGrantsLicence, which buys the same app.
        try {
            awaitTask(m_api->get(QStringLiteral("/downloads/") +
                                 ApiClient::pathSegment(str(paid.body, "id")) +
                                 QStringLiteral("/url")));
            QFAIL("a paid app's installer without a licence");
        } catch (const HttpError &e) {
            QCOMPARE(e.status(), 403);
        }
    }

    // Buys the paid app by invoice: create it, see it pending, pay it through the control path,
    // see it paid, then find the app among the licences.
    void qpayInvoiceGrantsLicence() {
        const ApiResponse app = awaitTask(m_api->get(QStringLiteral("/apps/nuudel-notes")));
        const QString appId = str(app.body, "id");
        const ApiResponse invoice = awaitTask(m_api->post(
            QStringLiteral("/payments/qpay/create-invoice"), QJsonObject{{"appId", appId}}));
        const QString invoiceId = str(invoice.body, "invoiceId");
        QVERIFY(!invoiceId.isEmpty());
        QVERIFY(QUrl(str(invoice.body, "qrCode")).isValid());

        const QString checkPath =
            QStringLiteral("/payments/qpay/check/") + ApiClient::pathSegment(invoiceId);
        ApiResponse check = awaitTask(m_api->get(checkPath));
        // Compared as a QJsonValue because toBool() would read a missing field as false. Undefined
        // does not equal false, so the field has to be there.
        QCOMPARE(check.body.toObject().value(QStringLiteral("paid")), QJsonValue(false));
        QCOMPARE(str(check.body, "status"), QStringLiteral("PENDING"));

        // Payment is made through the DevServer helper and not the client, standing in for the
        // payer's bank app.
        QCOMPARE(
            m_server
                ->post(QStringLiteral("/control/invoices/") + invoiceId + QStringLiteral("/pay"),
                       QJsonValue())
                .status,
            200);
        check = awaitTask(m_api->get(checkPath));
        QCOMPARE(check.body.toObject().value(QStringLiteral("paid")), QJsonValue(true));
        QCOMPARE(str(check.body, "status"), QStringLiteral("PAID"));

        const ApiResponse licences = awaitTask(m_api->get(QStringLiteral("/licenses")));
        bool owned = false;
        // A licence may carry a null app, whose id str() reads as an empty string.
        for (const QJsonValue &l : licences.body.toArray())
            owned = owned || str(l.toObject().value(QStringLiteral("app")), "id") == appId;
        QVERIFY(owned);
    }

    void cardIntentHasClientSecret() {
        const ApiResponse app = awaitTask(m_api->get(QStringLiteral("/apps/focusflow")));
        const ApiResponse intent =
            awaitTask(m_api->post(QStringLiteral("/payments/stripe/create-intent"),
                                  QJsonObject{{"appId", str(app.body, "id")}}));
        // Stripe client secrets consist of the intent's id, "_secret_" and a random part, so the
        // middle is looked for.
        QVERIFY(str(intent.body, "clientSecret").contains(QStringLiteral("_secret_")));
    }

    // Uses one seeded user for each path: tuya's request is accepted, bold's is declined, and john
    // is sent a request that is then withdrawn.
    void friendsLifecycle() {
        const QString tuya = m_server->userId(QStringLiteral("tuya@dovrek.test"));
        const QString bold = m_server->userId(QStringLiteral("bold@dovrek.test"));
        const QString john = m_server->userId(QStringLiteral("john.smith@dovrek.test"));
        QVERIFY(!tuya.isEmpty() && !bold.isEmpty() && !john.isEmpty());

        // Gives the id of the request, not of its sender, because accept and decline take the
        // request id. An empty string means there is no open request from that user.
        const auto requestFrom = [&](const QString &userId) {
            const ApiResponse r = awaitTask(m_api->get(QStringLiteral("/friends/requests")));
            for (const QJsonValue &v : r.body.toArray())
                if (str(v.toObject().value(QStringLiteral("from")), "id") == userId)
                    return str(v, "id");
            return QString();
        };
        // Asks the server anew on each call, so that every check sees the state after the step
        // before it.
        const auto friends = [&] {
            return awaitTask(m_api->get(QStringLiteral("/friends"))).body;
        };

        const QString fromTuya = requestFrom(tuya);
        const QString fromBold = requestFrom(bold);
        QVERIFY(!fromTuya.isEmpty() && !fromBold.isEmpty());

        awaitTask(m_api->post(QStringLiteral("/friends/accept/") + fromTuya));
        awaitTask(m_api->post(QStringLiteral("/friends/decline/") + fromBold));
        // Both requests have to leave the list, whichever way they were answered.
        QVERIFY(requestFrom(tuya).isEmpty() && requestFrom(bold).isEmpty());
        QCOMPARE(str(findById(friends(), QStringLiteral("id"), tuya), "friendStatus"),
                 QStringLiteral("friend"));

        // DELETE with a friend's user id unfriends.
        awaitTask(m_api->del(QStringLiteral("/friends/") + tuya));
        QVERIFY(findById(friends(), QStringLiteral("id"), tuya).isEmpty());

        // A sent request shows as pending in search; DELETE with its id withdraws it.
        awaitTask(m_api->post(QStringLiteral("/friends/request/") + john));
        QUrlQuery q;
        q.addQueryItem(QStringLiteral("q"), QStringLiteral("john"));
        // The search may return more than one john, so the row is picked by id.
        QJsonObject found = findById(awaitTask(m_api->get(QStringLiteral("/users/search"), q)).body,
                                     QStringLiteral("id"), john);
        QCOMPARE(found.value(QStringLiteral("friendStatus")).toString(),
                 QStringLiteral("pending_sent"));
        const QString pendingId = found.value(QStringLiteral("pendingRequestId")).toString();
        QVERIFY(!pendingId.isEmpty());
        awaitTask(m_api->del(QStringLiteral("/friends/") + pendingId));
        found = findById(awaitTask(m_api->get(QStringLiteral("/users/search"), q)).body,
                         QStringLiteral("id"), john);
        // isNull() holds for a JSON null and not for a missing field. If john were absent from the
        // results, `found` would be empty and this would fail, so it proves that he is still found
        // with no tie left.
        QVERIFY(found.value(QStringLiteral("friendStatus")).isNull());

        // Only the addressee may accept.
        try {
            // This request was accepted above and the friendship has since ended, yet its id must
            // not become usable again.
            awaitTask(m_api->post(QStringLiteral("/friends/accept/") + fromTuya));
            QFAIL("a handled request accepted again");
        } catch (const HttpError &e) {
            QCOMPARE(e.status(), 404);
        }
    }

    // Covers history, polling with "since", and a file sent up and fetched back, all with the bot
    // user as the other side.
    void messagesSinceSendAndUpload() {
        const QString bot = m_server->userId(QStringLiteral("saraa@dovrek.test"));
        const QString path = QStringLiteral("/messages/") + bot;
        const QJsonArray all = awaitTask(m_api->get(path)).body.toArray();
        QVERIFY(all.size() >= 3);
        QCOMPARE(checkEach(all, contract::message), QString());
        // Taken from the last element, so the test counts on the history running from oldest to
        // newest.
        const QString newest = str(all.last(), "createdAt");

        const ApiResponse sent =
            awaitTask(m_api->post(QStringLiteral("/messages/send"),
                                  QJsonObject{{"receiverId", bot}, {"text", "Сайн уу?"}}));
        QVERIFY(sent.status >= 200 && sent.status < 300);

        // The bot answers shortly; "since" brings only the other side's news.
        QUrlQuery since;
        // The time was read before sending, so the test's own message is newer than it and would
        // appear if the server did not leave it out.
        since.addQueryItem(QStringLiteral("since"), newest);
        QJsonArray news;
        // Tries up to 50 times with 50 ms between, so it waits about 2.5 seconds plus the
        // requests. qWait() keeps the event loop running meanwhile.
        for (int i = 0; i < 50 && news.isEmpty(); ++i) {
            news = awaitTask(m_api->get(path, since)).body.toArray();
            if (news.isEmpty())
                QTest::qWait(50);
        }
        // A count of 1 means that neither the message at the "since" time nor the one just sent
        // came back.
        QCOMPARE(news.size(), 1);
        QCOMPARE(str(news.first(), "senderId"), bot);
        QCOMPARE(checkEach(news, contract::message), QString());

        QTemporaryDir dir;
        // The Cyrillic name has to survive the multipart header and return unchanged in the
        // answer.
        const QString file = dir.filePath(QStringLiteral("тэмдэглэл.txt"));
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(QByteArray(1000, 'x'));
        // Closing flushes the buffered bytes. Otherwise the upload could read a file shorter than
        // 1000 bytes.
        out.close();
        const ApiResponse up = awaitTask(
            m_api->postMultipart(QStringLiteral("/messages/upload"),
                                 {dovrek::MultipartPart::file(QStringLiteral("file"), file)}));
        const QJsonObject o = up.body.toObject();
        QCOMPARE(o.value(QStringLiteral("filename")).toString(), QStringLiteral("тэмдэглэл.txt"));
        QCOMPARE(o.value(QStringLiteral("size")).toInteger(), 1000);
        const QUrl url(o.value(QStringLiteral("url")).toString());
        QCOMPARE(url.scheme(), QStringLiteral("https"));

        // The uploaded file comes back whole through the same client.
        const QString back = dir.filePath(QStringLiteral("back.txt"));
        awaitTask(m_api->download(url, back));
        QFile in(back);
        QVERIFY(in.open(QIODevice::ReadOnly));
        QCOMPARE(in.readAll(), QByteArray(1000, 'x'));
    }

    // Ends the access token alone, then shows that an ordinary request still succeeds while the
    // stored tokens are renewed behind it.
    void expiredAccessTokenIsRenewed() {
        const std::optional<QString> before = awaitTask(m_storage.getRefreshToken());
        QVERIFY(before.has_value());
        QCOMPARE(
            m_server
                ->post(QStringLiteral("/control/tokens/expire"), QJsonObject{{"userId", m_batId}})
                .status,
            200);
        // The counter runs on across slots and is at least 1 since sign-in, so it is compared with
        // its value at this point.
        const int failures = m_authFailures;

        const ApiResponse r = awaitTask(m_api->get(QStringLiteral("/licenses")));
        QCOMPARE(r.status, 200);
        QCOMPARE(m_authFailures, failures);
        const std::optional<QString> after = awaitTask(m_storage.getRefreshToken());
        // A changed refresh token proves that a renewal took place and that its result reached the
        // store. The 200 alone would not show either.
        QVERIFY(after.has_value() && *after != *before);
        QVERIFY(awaitTask(m_storage.getAccessToken()).has_value());
    }

    // With "refresh" set the refresh token ends too, so renewal cannot succeed: the caller gets
    // the 401, the failure is reported once and both tokens leave the store.
    void refusedRenewalSignsOut() {
        QCOMPARE(m_server
                     ->post(QStringLiteral("/control/tokens/expire"),
                            QJsonObject{{"userId", m_batId}, {"refresh", true}})
                     .status,
                 200);
        const int failures = m_authFailures;
        try {
            awaitTask(m_api->get(QStringLiteral("/friends")));
            QFAIL("a request with revoked tokens succeeded");
        } catch (const HttpError &e) {
            QCOMPARE(e.status(), 401);
        }
        QCOMPARE(m_authFailures, failures + 1);
        QVERIFY(!awaitTask(m_storage.getAccessToken()).has_value());
        QVERIFY(!awaitTask(m_storage.getRefreshToken()).has_value());
    }

    void cleanupTestCase() {
        // The client goes first, so that nothing of it is still using the server when that stops.
        m_api.reset();
        if (m_server)
            QCOMPARE(m_server->stop(), 0);
    }

private:
    std::unique_ptr<DevServer> m_server;
    // Declared before m_api, and therefore destroyed after the client that points to it.
    SecureStorage m_storage;
    std::unique_ptr<ApiClient> m_api;
    QString m_batId;
    // Counts the client's calls to the auth failure callback over the whole run and is not reset
    // between slots.
    int m_authFailures = 0;
};

QTEST_GUILESS_MAIN(ApiContractTest)
#include "ApiContractTest.moc"
