/*
 * Checks how the online chat turns the backend's JSON into users, friend requests, messages and
 * times, and how failures become text for the user. Fixtures are JSON texts that one helper parses
 * into a value, which then goes to the fromJson and listFromJson readers; these report bad input
 * by throwing an Error of kind Validation, and a second helper turns that into a bool.
 * ConversationAnswer is the exception: it takes the raw bytes and hands its error back as a
 * member. Most tests are tables, with a _data slot giving the rows for the slot of the same name.
 */
#include "core/api/HttpError.h"
#include "core/config/Error.h"
#include "features/online_chat/models/ConversationAnswer.h"
#include "features/online_chat/models/FriendRequest.h"
#include "features/online_chat/models/OnlineFailure.h"
#include "features/online_chat/models/OnlineMessage.h"
#include "features/online_chat/models/OnlineUser.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace dovrek;

namespace {

// QJsonDocument takes an array or object at the top, so the text is wrapped in brackets and the
// first element handed back; that way "null" or a bare string can be a fixture too. An array has
// to bring its own brackets: "[1]" is parsed as [[1]] and comes back as [1].
QJsonValue json(const QString &text) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(("[" + text + "]").toUtf8(), &error);
    // A fixture that is not JSON stops the whole program, since otherwise a typing mistake could
    // pass for input that the readers rightly refused.
    if (error.error != QJsonParseError::NoError)
        qFatal("bad fixture: %s", qPrintable(text));
    return doc.array().at(0);
}

// Gives true only for an Error of kind Validation. False covers both a read that went through and
// an Error of another kind; an exception that is not an Error is not caught here and goes on to
// the caller.
bool isValidationError(const std::function<void()> &read) {
    try {
        read();
    } catch (const Error &e) {
        return e.kind() == Error::Kind::Validation;
    }
    return false;
}

// Just the three fields a user cannot do without; the optional ones are added by the rows that
// need them.
const char *kUser = R"({"id":"u1","displayName":"Бат","email":"bat@x.mn"})";
// The avatarUrl is null but present on purpose: in a request the key itself is required, as the
// malformed rows show.
const char *kRequest = R"({"id":"r1","from":{"id":"u2","displayName":"Дорж","avatarUrl":null},
                            "createdAt":"2024-05-01T06:03:22.512Z"})";
// The sender is "me", the id that the tests pass as their own, so the message counts as mine when
// read with it.
const char *kMessage = R"({"id":"m1","senderId":"me","text":"сайн уу",
                            "createdAt":"2024-05-01T06:03:22.512Z"})";

} // namespace

class OnlineModelsTest : public QObject {
    Q_OBJECT
private slots:
    // The relation column is the test's own word, not the backend's friendStatus:
    // "pending_received" becomes "received", and both a missing and an unknown status become
    // "none".
    void userAccepted_data() {
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("isOnline");
        QTest::addColumn<QString>("relation"); // friend, received, sent or none
        QTest::addColumn<QString>("pendingRequestId");
        QTest::newRow("minimal: isOnline missing is offline") << kUser << false << "none"
                                                              << "";
        // Null in an optional field has to read the same as leaving the field out, so the expected
        // values equal those of the row above.
        QTest::newRow("all null") << R"({"id":"u1","displayName":"Бат","email":"e","avatarUrl":null,
              "isOnline":null,"friendStatus":null,"pendingRequestId":null})"
                                  << false << "none"
                                  << "";
        QTest::newRow("friend online") << R"({"id":"u1","displayName":"Бат","email":"e",
              "isOnline":true,"friendStatus":"friend"})"
                                       << true << "friend"
                                       << "";
        QTest::newRow("received") << R"({"id":"u1","displayName":"Бат","email":"e",
              "friendStatus":"pending_received","pendingRequestId":"r9"})"
                                  << false << "received"
                                  << "r9";
        // A pending status does not require a request id; the relation still holds and the id is
        // left empty.
        QTest::newRow("sent without request id") << R"({"id":"u1","displayName":"Бат","email":"e",
              "friendStatus":"pending_sent"})" << false
                                                 << "sent"
                                                 << "";
        // A status this client does not know must not make the user unreadable: the record is
        // accepted and none of the three relations is set.
        QTest::newRow("unknown status is no relation") << R"({"id":"u1","displayName":"Бат",
              "email":"e","friendStatus":"blocked"})" << false
                                                       << "none"
                                                       << "";
    }
    void userAccepted() {
        QFETCH(QString, body);
        QFETCH(QString, relation);
        // A refusal would throw here, so getting past this line already shows that the record was
        // accepted.
        const OnlineUser user = OnlineUser::fromJson(json(body).toObject());
        QCOMPARE(user.id, QStringLiteral("u1"));
        QCOMPARE(user.displayName, QStringLiteral("Бат"));
        QTEST(user.isOnline, "isOnline");
        // All three relations are compared in each row, so a user who is a friend and also has a
        // pending request would fail: at most one may be true.
        QCOMPARE(user.isFriend(), relation == QLatin1String("friend"));
        QCOMPARE(user.receivedRequest(), relation == QLatin1String("received"));
        QCOMPARE(user.sentRequest(), relation == QLatin1String("sent"));
        QTEST(user.pendingRequestId, "pendingRequestId");
    }

    // Each body differs from a readable record in one place, so that a refusal can be put down to
    // that field. The record column picks the reader.
    void malformed_data() {
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("body");
        QTest::newRow("user: id missing") << "user"
                                          << R"({"displayName":"a","email":"e"})";
        // A number is not turned into text: the id 1 is refused and does not become "1".
        QTest::newRow("user: id a number") << "user"
                                           << R"({"id":1,"displayName":"a","email":"e"})";
        QTest::newRow("user: displayName null") << "user"
                                                << R"({"id":"u","displayName":null,"email":"e"})";
        QTest::newRow("user: email missing") << "user"
                                             << R"({"id":"u","displayName":"a"})";
        // Optional means that a field may be missing or null, not that it may have another type;
        // "yes" is not read as true, nor quietly as false.
        QTest::newRow("user: isOnline a string")
            << "user"
            << R"({"id":"u","displayName":"a","email":"e","isOnline":"yes"})";
        QTest::newRow("user: friendStatus a number")
            << "user"
            << R"({"id":"u","displayName":"a","email":"e","friendStatus":1})";
        QTest::newRow("user: pendingRequestId an object")
            << "user"
            << R"({"id":"u","displayName":"a","email":"e","pendingRequestId":{}})";
        QTest::newRow("request: from missing")
            << "request"
            << R"({"id":"r","createdAt":"2024-05-01T06:03:22Z"})";
        QTest::newRow("request: from a string")
            << "request"
            << R"({"id":"r","from":"u2","createdAt":"2024-05-01T06:03:22Z"})";
        QTest::newRow("request: from without displayName")
            << "request"
            << R"({"id":"r","from":{"id":"u2","avatarUrl":null},"createdAt":"2024-05-01T06:03:22Z"})";
        // Here avatarUrl is missing, not null, and that is refused. A user of its own is more
        // lenient: kUser has no avatarUrl and is accepted.
        QTest::newRow("request: from without avatarUrl")
            << "request"
            << R"({"id":"r","from":{"id":"u2","displayName":"a"},"createdAt":"2024-05-01T06:03:22Z"})";
        QTest::newRow("request: avatarUrl a number")
            << "request"
            << R"({"id":"r","from":{"id":"u2","displayName":"a","avatarUrl":3},"createdAt":"2024-05-01T06:03:22Z"})";
        QTest::newRow("request: createdAt not a date")
            << "request"
            << R"({"id":"r","from":{"id":"u2","displayName":"a","avatarUrl":null},"createdAt":"yesterday"})";
        QTest::newRow("request: id missing")
            << "request"
            << R"({"from":{"id":"u2","displayName":"a","avatarUrl":null},"createdAt":"2024-05-01T06:03:22Z"})";
        QTest::newRow("message: senderId missing")
            << "message"
            << R"({"id":"m","text":"t","createdAt":"2024-05-01T06:03:22Z"})";
        QTest::newRow("message: text null")
            << "message"
            << R"({"id":"m","senderId":"s","text":null,"createdAt":"2024-05-01T06:03:22Z"})";
        QTest::newRow("message: id a number")
            << "message"
            << R"({"id":5,"senderId":"s","text":"t","createdAt":"2024-05-01T06:03:22Z"})";
        // The text has the right form, but February 2024 ends on the 29th; the date must be
        // refused and not carried over into March.
        QTest::newRow("message: createdAt an impossible date")
            << "message"
            << R"({"id":"m","senderId":"s","text":"t","createdAt":"2024-02-30T06:03:22Z"})";
        // As seconds since 1970 this number is 2024-05-01 06:03:22 UTC, the moment the other rows
        // write as text. It is refused all the same, because the time must be a string.
        QTest::newRow("message: createdAt a number")
            << "message"
            << R"({"id":"m","senderId":"s","text":"t","createdAt":1714543402})";
    }
    // One malformed record fails alone and fails the whole list it stands in.
    void malformed() {
        QFETCH(QString, record);
        QFETCH(QString, body);
        // The bodies of this table are all objects; toObject would turn anything else into an
        // empty one, which would then be refused for its missing fields and not for the fault
        // meant.
        const QJsonObject bad = json(body).toObject();
        if (record == QLatin1String("user")) {
            QVERIFY(isValidationError([&] { OnlineUser::fromJson(bad); }));
            QVERIFY(isValidationError(
                [&] { OnlineUser::listFromJson(json(QString(kUser) + "," + body)); }));
        } else if (record == QLatin1String("request")) {
            QVERIFY(isValidationError([&] { FriendRequest::fromJson(bad); }));
            QVERIFY(isValidationError(
                [&] { FriendRequest::listFromJson(json(QString(kRequest) + "," + body)); }));
        } else {
            // The second argument is the reader's own user id, needed to tell whose message it is;
            // it plays no part in the refusal.
            QVERIFY(isValidationError([&] { OnlineMessage::fromJson(bad, "me"); }));
            QVERIFY(isValidationError(
                [&] { OnlineMessage::listFromJson(json(QString(kMessage) + "," + body), "me"); }));
        }
    }

    // These shapes are wrong, or right, whatever the list holds, so one table serves users,
    // requests and messages alike.
    void listShapes_data() {
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("valid");
        QTest::newRow("empty array") << "[]" << true;
        // A list wrapped in an object is not unwrapped; the array has to stand at the top.
        QTest::newRow("object, not an array") << R"({"items":[]})" << false;
        QTest::newRow("null") << "null" << false;
        // Valid JSON, but a string: an error page in place of the list has to end as a validation
        // error and not as an empty list.
        QTest::newRow("text") << R"("<html>502</html>")" << false;
        // The array itself is fine here; the refusal comes from an element that is not an object.
        QTest::newRow("array with a number") << "[1]" << false;
        QTest::newRow("array with null") << "[null]" << false;
    }
    void listShapes() {
        QFETCH(QString, body);
        QFETCH(bool, valid);
        const QJsonValue value = json(body);
        QCOMPARE(!isValidationError([&] { OnlineUser::listFromJson(value); }), valid);
        QCOMPARE(!isValidationError([&] { FriendRequest::listFromJson(value); }), valid);
        QCOMPARE(!isValidationError([&] { OnlineMessage::listFromJson(value, "me"); }), valid);
        // Reads the raw body, so it does its own parsing, and it does not throw: a refusal is
        // found in answer.error. It has to agree with the throwing readers on each shape.
        const ConversationAnswer answer = ConversationAnswer::read(body.toUtf8(), "me", 10);
        QCOMPARE(!answer.error, valid);
        if (answer.error)
            QCOMPARE(answer.error->kind(), Error::Kind::Validation);
    }

    // The whole conversation read as the chat window reads it: each id once,
    // the newest as values, the rest packed; taken back from the pack, every
    // message is what it was (times in UTC and local time, with microseconds).
    void conversationAnswerPacksTheOlder() {
        // Odd messages are mine with a UTC time to the microsecond, even ones are from f1 with a
        // local time and one fraction digit, so packing has to keep sender, zone and precision
        // apart.
        QJsonArray list;
        for (int n = 1; n <= 6; ++n)
            list.append(QJsonObject{
                {"id", QStringLiteral("m%1").arg(n)},
                {"senderId", n % 2 ? "me" : "f1"},
                {"text", QStringLiteral("мессеж %1 ✓").arg(n)},
                {"createdAt", n % 2 ? "2024-05-01T06:03:22.512345Z" : "2024-05-01T14:03:22.5"}});
        // Puts m2 in again after m3, giving m1 m2 m3 m2 m4 m5 m6. The plain list reader keeps all
        // seven, which is why the indices below skip all[3].
        list.insert(3, list.at(1)); // a repeat
        const QByteArray body = QJsonDocument(list).toJson();
        const QList<OnlineMessage> all =
            OnlineMessage::listFromJson(json(QString::fromUtf8(body)), "me");
        // With 2 as the number to keep as values, six distinct messages split into m5 and m6 as
        // newest and four packed ones.
        ConversationAnswer answer = ConversationAnswer::read(body, "me", 2);
        QVERIFY(!answer.error);
        QCOMPARE(answer.newest, all.mid(5));
        QCOMPARE(answer.older.size(), 4);
        QVERIFY(answer.older.bytes() > 0);
        // Takes from the newest end but returns the messages oldest first: m2, m3, m4. That m2
        // stands before m3 shows that the repeat did not move it.
        QCOMPARE(answer.older.takeNewest(3), (QList<OnlineMessage>{all[1], all[2], all[4]}));
        // Asking for more than is left gives what there is: five wanted, only m1 remaining.
        QCOMPARE(answer.older.takeNewest(5), QList<OnlineMessage>{all[0]});
        QVERIFY(answer.older.isEmpty());
        // Taking messages out also gives back their bytes, down to exactly 0 once the pack is
        // empty.
        QCOMPARE(answer.older.bytes(), 0);
    }

    void listsKeepOrder() {
        // b is sent before a, so sorting by id would show at once.
        const auto users = OnlineUser::listFromJson(json(
            R"([{"id":"b","displayName":"B","email":"e"},{"id":"a","displayName":"A","email":"e"}])"));
        QCOMPARE(users.size(), 2);
        QCOMPARE(users[0].id, QStringLiteral("b"));
        QCOMPARE(users[1].id, QStringLiteral("a"));

        const auto requests = FriendRequest::listFromJson(json(QString("[") + kRequest + "]"));
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests[0].id, QStringLiteral("r1"));
        // The name stands in the nested "from" object of the JSON but directly on the request once
        // read.
        QCOMPARE(requests[0].displayName, QStringLiteral("Дорж"));
    }

    // Ownership is worked out while reading, by comparing the senderId with the id given; the JSON
    // itself does not say it. The last row makes sure that without a signed-in user nothing counts
    // as mine.
    void messageOwnership_data() {
        QTest::addColumn<QString>("myId");
        QTest::addColumn<bool>("isMine");
        QTest::newRow("mine") << "me" << true;
        QTest::newRow("theirs") << "someone" << false;
        QTest::newRow("nobody signed in") << "" << false;
    }
    void messageOwnership() {
        QFETCH(QString, myId);
        const OnlineMessage m = OnlineMessage::fromJson(json(kMessage).toObject(), myId);
        QTEST(m.isMine, "isMine");
        QCOMPARE(m.id, QStringLiteral("m1"));
        QCOMPARE(m.text, QStringLiteral("сайн уу"));
        // A time sent with Z has to stay UTC and not be turned into local time on reading.
        QVERIFY(m.createdAt.isUtc());
    }

    // The time text goes back to the backend as the "since" of a poll.
    void timeText_data() {
        // The rows fix the exact text, since a time that changed on its way through the client
        // would ask for another span of messages.
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out"); // "" when refused
        QTest::newRow("UTC kept as sent") << "2024-05-01T06:03:22.512Z"
                                          << "2024-05-01T06:03:22.512Z";
        QTest::newRow("microseconds") << "2024-05-01T06:03:22.512345Z"
                                      << "2024-05-01T06:03:22.512345Z";
        // The fraction is written with three digits where those are enough, and with six only if
        // the last three are not all zero.
        QTest::newRow("zero microseconds dropped") << "2024-05-01T06:03:22.512000Z"
                                                   << "2024-05-01T06:03:22.512Z";
        // Cut, not rounded: .512345678 gives .512345, where rounding would give .512346.
        QTest::newRow("nanoseconds cut") << "2024-05-01T06:03:22.512345678Z"
                                         << "2024-05-01T06:03:22.512345Z";
        QTest::newRow("no fraction") << "2024-05-01T06:03:22Z"
                                     << "2024-05-01T06:03:22.000Z";
        // The offset is taken off: 14:03 at +08:00 is 06:03 UTC.
        QTest::newRow("offset becomes UTC") << "2024-05-01T14:03:22.512+08:00"
                                            << "2024-05-01T06:03:22.512Z";
        // An offset without a colon is read as well. 01:00 at -02:30 is 03:30 UTC on the same
        // date.
        QTest::newRow("offset across midnight") << "2024-05-01T01:00:00-0230"
                                                << "2024-05-01T03:30:00.000Z";
        // No zone is guessed: the time stays local, and the text gets no Z on its way out.
        QTest::newRow("no zone stays local") << "2024-05-01T14:03:22.512"
                                             << "2024-05-01T14:03:22.512";
        QTest::newRow("date only is local midnight") << "2024-05-01"
                                                     << "2024-05-01T00:00:00.000";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("words") << "yesterday"
                               << "";
        QTest::newRow("month 13") << "2024-13-01T00:00:00Z"
                                  << "";
        QTest::newRow("hour 25") << "2024-05-01T25:00:00Z"
                                 << "";
        // A zone is accepted only after a time of day, so a bare date with Z is refused although
        // the bare date is not.
        QTest::newRow("zone without time") << "2024-05-01Z"
                                           << "";
        QTest::newRow("trailing text") << "2024-05-01T06:03:22Zjunk"
                                       << "";
        // The offset is checked like the time itself: 75 minutes are refused and not counted as
        // 1:15 more.
        QTest::newRow("offset minutes 75") << "2024-05-01T06:03:22+01:75"
                                           << "";
    }
    void timeText() {
        QFETCH(QString, in);
        QFETCH(QString, out);
        const auto time = OnlineTime::parse(in);
        // The out column also says whether the text is accepted: empty means that parse has to
        // return nothing.
        QCOMPARE(time.has_value(), !out.isEmpty());
        if (time)
            QCOMPARE(time->toIsoString(), out);
    }

    void localMessageHasNoZone() {
        const OnlineMessage m = OnlineMessage::local("hi");
        QVERIFY(m.isMine);
        QVERIFY(m.id.isEmpty());
        QVERIFY(!m.createdAt.isUtc());
        const QString text = m.createdAt.toIsoString();
        QVERIFY2(!text.endsWith('Z'), qPrintable(text));
        // The first ten characters are the date, which must be today's by the local clock. The
        // rest is taken from the text itself, so the time of day is not compared.
        QCOMPARE(text, QDateTime::currentDateTime().date().toString(Qt::ISODate) + text.mid(10));
        // Read back, the text names the same local moment.
        QCOMPARE(OnlineTime::parse(text)->toIsoString(), text);
    }

    // Only a string under "message" in a JSON object is shown to the user; anything else ends in
    // the general text.
    void failureText_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("text");
        const QString fallback = QStringLiteral("Алдаа гарлаа");
        QTest::newRow("message") << "http"
                                 << R"({"message":"Аль хэдийн найз"})"
                                 << "Аль хэдийн найз";
        // The markup comes through unchanged, neither removed nor escaped, so whoever shows the
        // text has to treat it as plain.
        QTest::newRow("markup kept as text") << "http"
                                             << R"({"message":"<b>x</b>"})"
                                             << "<b>x</b>";
        QTest::newRow("message a list") << "http"
                                        << R"({"message":["a","b"]})" << fallback;
        QTest::newRow("no message") << "http"
                                    << R"({"error":"x"})" << fallback;
        // The reader does not look into a list, even when its first element holds a usable
        // message.
        QTest::newRow("body a list") << "http"
                                     << R"([{"message":"x"}])" << fallback;
        QTest::newRow("body text") << "http"
                                   << R"("Bad Gateway")" << fallback;
        // For the kinds other than http the body is not read; "null" merely fills the column.
        QTest::newRow("timeout") << "timeout"
                                 << "null" << fallback;
        QTest::newRow("malformed answer") << "validation"
                                          << "null" << fallback;
    }
    void failureText() {
        QFETCH(QString, kind);
        QFETCH(QString, body);
        // Only an HttpError carries a body to take a message from. The other two have texts of
        // their own, "slow" and "Invalid user", which must give way to the general one.
        if (kind == QLatin1String("http"))
            QTEST(msg(HttpError(400, "Bad Request", json(body))), "text");
        else if (kind == QLatin1String("timeout"))
            QTEST(msg(Error(Error::Kind::Timeout, "slow")), "text");
        else
            QTEST(msg(Error(Error::Kind::Validation, "Invalid user")), "text");
    }
};

QTEST_GUILESS_MAIN(OnlineModelsTest)
#include "OnlineModelsTest.moc"
