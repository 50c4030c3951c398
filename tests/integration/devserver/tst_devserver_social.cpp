// Friends, friend requests, user search and messages of the development
// backend, with its chat bot.
#include "Contract.h"
#include "DevServer.h"

#include <QDateTime>
#include <QJsonArray>
#include <QTest>
#include <QThread>

using dovrek::test::DevServer;
namespace contract = dovrek::test::contract;

namespace {

// Signs eight accounts in to one DevServer and plays them against each other: friend lists,
// requests and search first, then messages with a bot and with a friend. initTestCase() stores
// tokens and user ids under the short account name, and the tests combine one account's token with
// another's id to act as sender or addressee. Server state carries over between the functions, so
// those that change friendships work on different pairs of accounts. The bot's delay is set here
// once, for the server and for the waits, so the two cannot drift apart.
constexpr int kBotDelayMs = 300;

// Returns the first user with that display name, or an empty object. The null checks on
// friendStatus rely on this: value() on an empty object is undefined, and isNull() is false for
// undefined, so they also fail when the user is not in the list.
QJsonObject byName(const QJsonArray &users, const QString &displayName) {
    for (const QJsonValue &v : users)
        if (v.toObject().value(QStringLiteral("displayName")).toString() == displayName)
            return v.toObject();
    return {};
}

// Whether a list of users or of requests holds the given id.
bool contains(const QJsonArray &items, const QString &id) {
    for (const QJsonValue &v : items)
        if (v.toObject().value(QStringLiteral("id")).toString() == id)
            return true;
    return false;
}

} // namespace

// The account bat serves the seed, error and message tests, which count on its friends and pending
// requests as seeded. A new test that adds or ends friendships should use other accounts, as the
// two friendship tests do.
class DevServerSocialTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        m_server = std::make_unique<DevServer>(QStringList{QStringLiteral("--control"),
                                                           QStringLiteral("--bot-reply-delay"),
                                                           QString::number(kBotDelayMs)});
        QVERIFY2(m_server->start(), qPrintable(m_server->stderrText()));
        for (const QString &name :
             {QStringLiteral("bat"), QStringLiteral("saraa"), QStringLiteral("anu"),
              QStringLiteral("tuya"), QStringLiteral("john.smith"), QStringLiteral("temuulen"),
              QStringLiteral("nomin"), QStringLiteral("bold")}) {
            const QJsonObject t = m_server->tokensFor(name + QStringLiteral("@dovrek.test"));
            m_tokens.insert(name, t.value(QStringLiteral("accessToken")).toString());
            m_ids.insert(
                name,
                t.value(QStringLiteral("user")).toObject().value(QStringLiteral("id")).toString());
        }
    }

    void friendsRequestsAndSearchOfTheSeed() {
        DevServer &s = *m_server;
        const auto friends = s.get(QStringLiteral("/friends"), m_tokens["bat"]);
        QCOMPARE(friends.status, 200);
        // A lower bound here, an exact count for the requests below: more seeded friends do not
        // break the test, but another request to this account does.
        QVERIFY(friends.array().size() >= 3);
        for (const QJsonValue &v : friends.array()) {
            QCOMPARE(contract::onlineUser(v.toObject()), QString());
            QCOMPARE(v.toObject().value(QStringLiteral("friendStatus")).toString(),
                     QStringLiteral("friend"));
        }
        QCOMPARE(
            byName(friends.array(), QStringLiteral("Сараа Bot")).value(QStringLiteral("isOnline")),
            QJsonValue(true));

        const auto requests = s.get(QStringLiteral("/friends/requests"), m_tokens["bat"]);
        QCOMPARE(requests.status, 200);
        QCOMPARE(requests.array().size(), 2);
        for (const QJsonValue &v : requests.array())
            QCOMPARE(contract::friendRequest(v.toObject()), QString());

        // Searching for the mail domain brings accounts of each relation into one reply.
        // friendStatus is seen from the caller's side: a request bat made is pending_sent, one
        // made to bat is pending_received, and a stranger has null.
        const auto found = s.get(QStringLiteral("/users/search?q=dovrek.test"), m_tokens["bat"]);
        QCOMPARE(found.status, 200);
        for (const QJsonValue &v : found.array())
            QCOMPARE(contract::onlineUser(v.toObject()), QString());
        QCOMPARE(byName(found.array(), QStringLiteral("Номин Эрдэнэ"))
                     .value(QStringLiteral("friendStatus"))
                     .toString(),
                 QStringLiteral("pending_sent"));
        QCOMPARE(byName(found.array(), QStringLiteral("Туяа Ганзориг"))
                     .value(QStringLiteral("friendStatus"))
                     .toString(),
                 QStringLiteral("pending_received"));
        QCOMPARE(byName(found.array(), QStringLiteral("Ану Батсүх"))
                     .value(QStringLiteral("friendStatus"))
                     .toString(),
                 QStringLiteral("friend"));
        QVERIFY(byName(found.array(), QStringLiteral("John Smith"))
                    .value(QStringLiteral("friendStatus"))
                    .isNull());
        // By name, in any case, Cyrillic included.
        QCOMPARE(
            s.get(QStringLiteral("/users/search?q=%D0%BD%D0%BE%D0%BC%D0%B8%D0%BD"), m_tokens["bat"])
                .array()
                .size(),
            1);
        // %20 is a space: a blank query gives an empty list, not a list of everyone.
        QVERIFY(s.get(QStringLiteral("/users/search?q=%20"), m_tokens["bat"]).array().isEmpty());
    }

    // Two kinds of id are in use. The request route takes a user id, while the accept route takes
    // the id of the request that the first call returned. DELETE on /friends/ takes either: a user
    // id here, a request id in declineCancelAndAskBack().
    void requestAcceptAndUnfriend() {
        DevServer &s = *m_server;
        const auto sent = s.post(QStringLiteral("/friends/request/") + m_ids["temuulen"],
                                 QJsonValue(), m_tokens["john.smith"]);
        QCOMPARE(sent.status, 201);
        const QString requestId = sent.object().value(QStringLiteral("id")).toString();
        QVERIFY(!requestId.isEmpty());
        QCOMPARE(s.post(QStringLiteral("/friends/request/") + m_ids["temuulen"], QJsonValue(),
                        m_tokens["john.smith"])
                     .status,
                 409);
        // Only the addressee can accept.
        QCOMPARE(s.post(QStringLiteral("/friends/accept/") + requestId, QJsonValue(),
                        m_tokens["john.smith"])
                     .status,
                 404);
        QVERIFY(contains(s.get(QStringLiteral("/friends/requests"), m_tokens["temuulen"]).array(),
                         requestId));
        // The sender's failed attempt above must have left the request pending, or this accept
        // would not find it.
        QCOMPARE(s.post(QStringLiteral("/friends/accept/") + requestId, QJsonValue(),
                        m_tokens["temuulen"])
                     .status,
                 200);
        QVERIFY(contains(s.get(QStringLiteral("/friends"), m_tokens["john.smith"]).array(),
                         m_ids["temuulen"]));
        QVERIFY(contains(s.get(QStringLiteral("/friends"), m_tokens["temuulen"]).array(),
                         m_ids["john.smith"]));
        // The earlier 409 was for a request still pending; this one is for a friendship that
        // already exists.
        QCOMPARE(s.post(QStringLiteral("/friends/request/") + m_ids["temuulen"], QJsonValue(),
                        m_tokens["john.smith"])
                     .status,
                 409);

        // Removing a friend by user id (the contact panel) ends it both ways.
        QCOMPARE(
            s.del(QStringLiteral("/friends/") + m_ids["temuulen"], m_tokens["john.smith"]).status,
            200);
        QVERIFY(!contains(s.get(QStringLiteral("/friends"), m_tokens["temuulen"]).array(),
                          m_ids["john.smith"]));
        // Removing the same friend twice is an error: the second call finds no friendship.
        QCOMPARE(
            s.del(QStringLiteral("/friends/") + m_ids["temuulen"], m_tokens["john.smith"]).status,
            404);
    }

    // Four ways a request ends without an accept call: declined, withdrawn, refused through
    // DELETE, and turned into a friendship by a request in the other direction. The control route
    // that makes the first one is given e-mail addresses where the ordinary routes take user ids.
    void declineCancelAndAskBack() {
        DevServer &s = *m_server;
        // Declined by the addressee.
        const QString one = s.post(QStringLiteral("/control/friend-requests"),
                                   QJsonObject{{"fromUserId", "nomin@dovrek.test"},
                                               {"toUserId", "bold@dovrek.test"}})
                                .object()
                                .value(QStringLiteral("id"))
                                .toString();
        // The sender cannot decline. This 404 must leave the request in place, since the next call
        // declines the same id and expects 200.
        QCOMPARE(s.post(QStringLiteral("/friends/decline/") + one, QJsonValue(), m_tokens["nomin"])
                     .status,
                 404);
        QCOMPARE(s.post(QStringLiteral("/friends/decline/") + one, QJsonValue(), m_tokens["bold"])
                     .status,
                 200);
        QVERIFY(
            !contains(s.get(QStringLiteral("/friends/requests"), m_tokens["bold"]).array(), one));

        // Withdrawn by the sender, refused by the addressee: both through DELETE.
        for (const QString &who : {QStringLiteral("nomin"), QStringLiteral("bold")}) {
            // The same sender asks the same user in both rounds, so this works only if the decline
            // above and the first round's DELETE really cleared the pair; a leftover request would
            // count as a duplicate.
            const QString id = s.post(QStringLiteral("/friends/request/") + m_ids["bold"],
                                      QJsonValue(), m_tokens["nomin"])
                                   .object()
                                   .value(QStringLiteral("id"))
                                   .toString();
            QCOMPARE(s.del(QStringLiteral("/friends/") + id, m_tokens[who]).status, 200);
            // The display name is Cyrillic, so the Latin query has to match something else, such
            // as the e-mail address.
            const QJsonObject seen =
                byName(s.get(QStringLiteral("/users/search?q=bold"), m_tokens["nomin"]).array(),
                       QStringLiteral("Болд Сүхбаатар"));
            QVERIFY(seen.value(QStringLiteral("friendStatus")).isNull());
        }

        // Asking back someone who asked first makes friends at once.
        QCOMPARE(s.post(QStringLiteral("/friends/request/") + m_ids["bold"], QJsonValue(),
                        m_tokens["tuya"])
                     .status,
                 201);
        // The first request is still pending when bold asks the other way, so the reply already
        // says accepted and no accept call follows. The two stay friends for the rest of the run.
        const auto back = s.post(QStringLiteral("/friends/request/") + m_ids["tuya"], QJsonValue(),
                                 m_tokens["bold"]);
        QCOMPARE(back.object().value(QStringLiteral("status")).toString(),
                 QStringLiteral("accepted"));
        QVERIFY(
            contains(s.get(QStringLiteral("/friends"), m_tokens["tuya"]).array(), m_ids["bold"]));
    }

    // The caller in these rows is bat. Names after @ are placeholders for user ids; nobody and
    // frq_0 go out as they are, to reach the cases of an unknown user and an unknown request.
    void badFriendCalls_data() {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::newRow("request to self") << QByteArray("POST") << "/friends/request/@me" << 400;
        QTest::newRow("request to nobody")
            << QByteArray("POST") << "/friends/request/nobody" << 404;
        QTest::newRow("request to a friend")
            << QByteArray("POST") << "/friends/request/@anu" << 409;
        QTest::newRow("accept unknown") << QByteArray("POST") << "/friends/accept/frq_0" << 404;
        QTest::newRow("decline unknown") << QByteArray("POST") << "/friends/decline/frq_0" << 404;
        QTest::newRow("delete unknown") << QByteArray("DELETE") << "/friends/frq_0" << 404;
        // A known user who is no friend gets the same 404 as an id that does not exist.
        QTest::newRow("delete a stranger") << QByteArray("DELETE") << "/friends/@john.smith" << 404;
    }

    void badFriendCalls() {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(int, status);
        // QFETCH made a local copy, so the row itself stays as it was. "/friends/request/@me"
        // becomes a request to the caller's own id, which must give 400.
        path.replace(QStringLiteral("@me"), m_ids["bat"])
            .replace(QStringLiteral("@anu"), m_ids["anu"])
            .replace(QStringLiteral("@john.smith"), m_ids["john.smith"]);
        const auto r = m_server->request(method, path, {}, m_tokens["bat"]);
        QCOMPARE(r.status, status);
        QVERIFY(!r.message().isEmpty());
    }

    // With a bot delay of 300 ms the sleeps last 500 ms. The first question goes out at 0 and is
    // answered at about 300; the second follows at about 500, with localSince taken just after it,
    // and is answered at about 800; the poll comes at about 1000. The first answer is thus older
    // than "since", yet the poll must bring both.
    void conversationWithTheBot() {
        DevServer &s = *m_server;
        const QString bot = m_ids["saraa"];
        const QString token = m_tokens["bat"];
        const auto history = s.get(QStringLiteral("/messages/") + bot, token);
        QCOMPARE(history.status, 200);
        QVERIFY(history.array().size() >= 3);
        for (const QJsonValue &v : history.array())
            QCOMPARE(contract::message(v.toObject()), QString());
        // Timestamps of one ISO form sort as text in time order, so comparing strings is enough.
        // Equal times are allowed.
        for (int i = 1; i < history.array().size(); ++i)
            QVERIFY(
                history.array()[i - 1].toObject().value(QStringLiteral("createdAt")).toString() <=
                history.array()[i].toObject().value(QStringLiteral("createdAt")).toString());

        QCOMPARE(s.post(QStringLiteral("/messages/send"),
                        QJsonObject{{"receiverId", bot}, {"text", "Эхний асуулт?"}}, token)
                     .status,
                 201);
        // The extra 200 ms give the bot time to answer. Without them the second question could go
        // out before the first answer, and the case described below would not arise.
        QThread::msleep(kBotDelayMs + 200);
        // The client sends again before it polls; its next "since" is the
        // local time of that message, later than the bot's first answer.
        QCOMPARE(s.post(QStringLiteral("/messages/send"),
                        QJsonObject{{"receiverId", bot}, {"text", "Хоёр дахь"}}, token)
                     .status,
                 201);
        // This is local time with no zone in it, while a later call passes a time that ends in Z.
        // The backend has to accept both forms.
        const QString localSince =
            QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
        QThread::msleep(kBotDelayMs + 200);
        const auto poll = s.get(
            QStringLiteral("/messages/") + bot + QStringLiteral("?since=") + localSince, token);
        QCOMPARE(poll.status, 200);
        QStringList texts;
        for (const QJsonValue &v : poll.array()) {
            // The poll must not return the user's own messages, just the bot's.
            QCOMPARE(v.toObject().value(QStringLiteral("senderId")).toString(), bot);
            texts << v.toObject().value(QStringLiteral("text")).toString();
        }
        // QCOMPARE leaves the function on a mismatch, so texts[0] and texts[1] exist below. The
        // answers quote the questions, which shows that they arrive in the order asked.
        QCOMPARE(texts.size(), 2);
        QVERIFY(texts[0].contains(QStringLiteral("Эхний асуулт?")));
        QVERIFY(texts[1].contains(QStringLiteral("Хоёр дахь")));

        // Polling from the newest message (in the backend's own form) brings
        // nothing twice.
        const QString newest =
            poll.array().last().toObject().value(QStringLiteral("createdAt")).toString();
        // "since" leaves out the message with exactly that time; otherwise each further poll would
        // repeat the last one.
        QVERIFY(
            s.get(QStringLiteral("/messages/") + bot + QStringLiteral("?since=") + newest, token)
                .array()
                .isEmpty());
        // A message from a friend, as the control interface sends it.
        QCOMPARE(s.post(QStringLiteral("/control/messages"),
                        QJsonObject{{"fromUserId", "anu@dovrek.test"},
                                    {"toUserId", "bat@dovrek.test"},
                                    {"text", "Сайн уу"}})
                     .status,
                 200);
        // A "since" far in the past, here with microseconds, takes in the message just sent.
        // Messages run from oldest to newest, so last() is that message.
        const auto fromAnu = s.get(QStringLiteral("/messages/") + m_ids["anu"] +
                                       QStringLiteral("?since=2024-05-01T06:03:22.512123Z"),
                                   token);
        QCOMPARE(fromAnu.array().last().toObject().value(QStringLiteral("text")).toString(),
                 QStringLiteral("Сайн уу"));
    }

    // A known user who is no friend gives 403, an unknown one 404, and a fault in the body itself
    // 400. The blank and the numeric text are addressed to a friend, so it is the text that gets
    // them refused.
    void badMessages_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::newRow("to a stranger")
            << QByteArray(R"({"receiverId": "@john.smith", "text": "hi"})") << 403;
        QTest::newRow("to nobody")
            << QByteArray(R"({"receiverId": "nobody", "text": "hi"})") << 404;
        QTest::newRow("blank text")
            << QByteArray(R"({"receiverId": "@anu", "text": "   "})") << 400;
        QTest::newRow("text is a number")
            << QByteArray(R"({"receiverId": "@anu", "text": 5})") << 400;
        QTest::newRow("no receiver") << QByteArray(R"({"text": "hi"})") << 400;
        // The JSON stops after the colon, so there is nothing to parse a receiver from.
        QTest::newRow("malformed") << QByteArray(R"({"receiverId": )") << 400;
    }

    void badMessages() {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        // The quotes are part of the row and just the placeholder is swapped for the id, so the
        // body stays the JSON the row describes.
        body.replace("@john.smith", m_ids["john.smith"].toUtf8())
            .replace("@anu", m_ids["anu"].toUtf8());
        const auto r = m_server->postRaw(QStringLiteral("/messages/send"), body, m_tokens["bat"]);
        QCOMPARE(r.status, status);
        QVERIFY(!r.message().isEmpty());
    }

    // The second query names a friend, so its 400 comes from the "since" value, which is no
    // timestamp.
    void badConversationQueries() {
        QCOMPARE(m_server->get(QStringLiteral("/messages/nobody"), m_tokens["bat"]).status, 404);
        const auto bad = m_server->get(QStringLiteral("/messages/") + m_ids["anu"] +
                                           QStringLiteral("?since=yesterday"),
                                       m_tokens["bat"]);
        QCOMPARE(bad.status, 400);
        QVERIFY(!bad.message().isEmpty());
    }

private:
    std::unique_ptr<DevServer> m_server;
    // operator[] on a non-const QHash adds an empty value for an unknown key, so a misspelt name
    // sends an empty token and does not stop the test.
    QHash<QString, QString> m_tokens;
    // User ids under the same short names, for use in paths, bodies and comparisons.
    QHash<QString, QString> m_ids;
};

QTEST_MAIN(DevServerSocialTest)
#include "tst_devserver_social.moc"
