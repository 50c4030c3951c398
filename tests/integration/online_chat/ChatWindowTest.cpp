// The chat window's screen against a real HTTPS backend on loopback and the
// secure store: the "since" of polls, sending with Enter, uploads and their
// size rule, one poll at a time and each message once, and a window that
// stops when its user signs out or another signs in.
#include "AwaitTask.h"
#include "TestHttpsBackend.h"

#include "app/QmlModules.h"
#include "core/api/ApiClient.h"
#include "core/storage/SecureStorage.h"
#include "features/online_chat/ChatSession.h"
#include "features/online_chat/OnlineBackend.h"
#include "shared/providers/ProcessCell.h"
#include "shared/providers/StoreConnection.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

DOVREK_IMPORT_STORE_QML_MODULES()

using namespace dovrek;
using namespace dovrek::test;
using namespace std::chrono_literals;

namespace {

const QByteArray kFriend = "f1";
// The markup in the text shows whether it is kept literally, and the milliseconds in createdAt
// show whether "since" keeps them.
const QByteArray kBackendMessage =
    R"([{"id":"m1","senderId":"f1","text":"<b>сайн уу</b>","createdAt":"2024-05-01T06:03:22.512Z"}])";

// A body that is not a JSON object gives an empty object, so a comparison fails instead of
// crashing.
QJsonObject jsonOf(const QByteArray &body) {
    return QJsonDocument::fromJson(body).object();
}

// A conversation of `count` messages a second apart, "Мессеж 1" the oldest;
// every seventh is several lines long, so that rows differ in height.
QJsonArray conversation(int count) {
    const QDateTime start(QDate(2024, 5, 1), QTime(6, 0), Qt::UTC);
    QJsonArray out;
    for (int n = 1; n <= count; ++n) {
        QString text = QStringLiteral("Мессеж %1").arg(n);
        if (n % 7 == 0)
            text += QStringLiteral("\nөнөөдөр уулзах уу? Би 3 цагт чөлөөтэй.").repeated(4);
        out.append(QJsonObject{{"id", QStringLiteral("c%1").arg(n)},
                               {"senderId", n % 3 ? "f1" : "me"},
                               {"text", text},
                               {"createdAt", start.addSecs(n).toString(Qt::ISODateWithMs)}});
    }
    return out;
}

} // namespace

class ChatWindowTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<TestHttpsBackend> m_server;
    SecureStorage m_storage;
    std::unique_ptr<ApiClient> m_client;
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QObject> m_window;
    ChatSession *m_session = nullptr;
    QQuickItem *m_screen = nullptr;
    ulong m_wheelTime = 0;

    // Opens the window's screen for a conversation; `name` as the window
    // title, `user` the user it is opened for ("" for the one signed in).
    void open(const QString &name = QStringLiteral("Ану"), const QByteArray &receiver = kFriend,
              const QByteArray &user = QByteArray()) {
        m_window.reset();
        m_engine = std::make_unique<QQmlEngine>();
        m_engine->addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(m_engine.get());
        component.setData("import QtQuick\nimport QtQuick.Window\nimport Dovrek.OnlineChat\n"
                          "Window { width: 380; height: 580; visible: true\n"
                          "  ChatScreen { objectName: 'screen'; anchors.fill: parent;"
                          "    receiverId: '" +
                              receiver + "'; name: '" + name.toUtf8() + "'; userId: '" + user +
                              "' } }",
                          QUrl());
        QObject *window = component.beginCreate(m_engine->rootContext());
        QVERIFY2(window, qPrintable(component.errorString()));
        m_session = window->findChild<ChatSession *>();
        QVERIFY(m_session);
        m_session->setMyIdSource([] { return QStringLiteral("me"); });
        m_session->setAuthWaitStep(10ms);
        component.completeCreate();
        m_window.reset(window);
        m_screen = window->findChild<QQuickItem *>(QStringLiteral("screen"));
        QVERIFY(QTest::qWaitForWindowExposed(qobject_cast<QQuickWindow *>(window)));
    }
    void type(const char *text) {
        for (const char *c = text; *c; ++c)
            QTest::keyClick(window(), *c);
    }
    QQuickWindow *window() const { return qobject_cast<QQuickWindow *>(m_window.get()); }
    // The row drawn at the bottom edge of the message list (-1 for none).
    int bottomRow() const {
        QQuickItem *list = item("messageList");
        int row = -1;
        const qreal y = list->property("contentY").toReal() + list->height() -
                        list->property("bottomMargin").toReal() - 2;
        QMetaObject::invokeMethod(list, "indexAt", Q_RETURN_ARG(int, row),
                                  Q_ARG(qreal, list->width() / 2), Q_ARG(qreal, y));
        return row;
    }
    int topRow() const {
        QQuickItem *list = item("messageList");
        int row = -1;
        const qreal y =
            list->property("contentY").toReal() + list->property("topMargin").toReal() + 2;
        QMetaObject::invokeMethod(list, "indexAt", Q_RETURN_ARG(int, row),
                                  Q_ARG(qreal, list->width() / 2), Q_ARG(qreal, y));
        return row;
    }
    // The text of the row drawn at the bottom edge.
    QString bottomText() const {
        const int row = bottomRow();
        const auto &rows = m_session->messages()->messages();
        return row >= 0 && row < rows.size() ? rows[row].text : QString();
    }
    // The mouse wheel turned over the message list, `notches` up (negative:
    // down); answers once the list has stopped.
    void wheel(int notches) {
        QQuickItem *list = item("messageList");
        const QPointF at = list->mapToScene(QPointF(list->width() / 2, list->height() / 2));
        for (int i = 0; i < std::abs(notches); ++i) {
            QWheelEvent event(at, window()->mapToGlobal(at), QPoint(),
                              QPoint(0, notches > 0 ? 120 : -120), Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            // Flickable takes a wheel's speed from the events' times.
            m_wheelTime += 50;
            event.setTimestamp(m_wheelTime);
            QGuiApplication::sendEvent(window(), &event);
            QTest::qWait(20);
        }
        QTRY_VERIFY(!list->property("moving").toBool());
    }
    // Serves `count` messages as the conversation, and `arrived` (shared with
    // the server's thread) to every poll.
    void serveConversation(int count, std::shared_ptr<std::mutex> lock,
                           std::shared_ptr<QJsonArray> arrived) {
        const QByteArray whole = QJsonDocument(conversation(count)).toJson(QJsonDocument::Compact);
        m_server->on("GET", "/messages/" + kFriend, [=](const ReceivedRequest &r) {
            if (!r.query.hasQueryItem(QStringLiteral("since")))
                return ScriptedResponse::json(200, whole);
            const std::lock_guard guard(*lock);
            return ScriptedResponse::json(200, QJsonDocument(*arrived).toJson());
        });
    }
    static QJsonObject friendMessage(const QString &id, const QString &text) {
        return QJsonObject{
            {"id", id},
            {"senderId", "f1"},
            {"text", text},
            {"createdAt", QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)}};
    }
    QQuickItem *item(const char *name) const {
        return m_window->findChild<QQuickItem *>(QLatin1String(name));
    }
    QStringList texts() const {
        QStringList out;
        for (const OnlineMessage &m : m_session->messages()->messages())
            out << m.text;
        return out;
    }
    QList<ReceivedRequest> polls(const QByteArray &receiver = kFriend) const {
        QList<ReceivedRequest> out;
        for (const ReceivedRequest &r : m_server->requests("GET", "/messages/" + receiver)) {
            if (r.query.hasQueryItem(QStringLiteral("since")))
                out << r;
        }
        return out;
    }
    QString writeFile(const QString &name, qint64 size) {
        QFile file(m_dir.filePath(name));
        if (!file.open(QIODevice::WriteOnly) || !file.resize(size))
            return {};
        return file.fileName();
    }
    // Uploads answer with the file name the server got and a size per name.
    void answerUploads() {
        m_server->on("POST", "/messages/upload", [](const ReceivedRequest &r) {
            const QByteArray name = r.parts.isEmpty() ? QByteArray() : r.parts[0].fileName;
            const qint64 size = name.startsWith("small") ? 1536
                                : name.startsWith("big") ? 3145728
                                : r.parts.isEmpty()      ? 0
                                                         : r.parts[0].content.size();
            return ScriptedResponse::json(
                201, QJsonDocument(QJsonObject{{"url", "https://127.0.0.1/files/uploads/1/" +
                                                           QString::fromUtf8(name)},
                                               {"filename", QString::fromUtf8(name)},
                                               {"size", size}})
                         .toJson());
        });
    }

private slots:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        m_server = std::make_unique<TestHttpsBackend>(m_dir.filePath("ca"));
        QVERIFY2(m_server->isValid(), qPrintable(m_server->error()));
        Config config = m_server->clientConfig();
        config.timings.chatWindowPoll = 100ms;
        // Polls after a failure wait for the back-off: short here too.
        config.timings.offlineRetryFirst = 100ms;
        config.timings.offlineRetryMax = 400ms;
        Config::setInstance(config);
        m_client = std::make_unique<ApiClient>(&m_storage, config);
        ProcessCell<OnlineBackend>::override(
            new ApiOnlineBackend(m_client.get(), storeConnectionProvider(), this));
        signInAs("me");
    }

    // What the main window stores when this user signs in.
    void signInAs(const QString &id) {
        awaitTask(m_storage.saveTokens("acc-" + id, "ref-" + id));
        awaitTask(m_storage.saveUser(id, id + "@dovrek.test", id, QStringLiteral("user")));
    }

    // Runs before every case and every data row. By default the first load returns one message and
    // a poll with "since" returns nothing, so a conversation settles at one message unless a case
    // scripts something else.
    void init() {
        signInAs("me");
        m_server->reset();
        m_server->on("POST", "/messages/send", ScriptedResponse::json(201, "{}"));
        m_server->on("GET", "/messages/" + kFriend, [](const ReceivedRequest &r) {
            return ScriptedResponse::json(
                200, r.query.hasQueryItem(QStringLiteral("since")) ? "[]" : kBackendMessage);
        });
    }

    void cleanup() {
        // The window goes first because its objects still need the engine while they are
        // destroyed.
        m_window.reset();
        m_engine.reset();
    }

    void pollsSinceTheLastMessageAndSendsWithEnter() {
        open();
        // The tags are compared as plain characters, so the text must reach the model unchanged.
        QTRY_COMPARE(texts(), QStringList{QStringLiteral("<b>сайн уу</b>")});
        QVERIFY(!m_session->messages()->messages()[0].isMine);
        // A backend time comes back exactly as the backend wrote it.
        QTRY_VERIFY(!polls().isEmpty());
        QCOMPARE(polls().last().query.queryItemValue("since", QUrl::FullyDecoded),
                 QStringLiteral("2024-05-01T06:03:22.512Z"));
        QCOMPARE(m_server->requests().first().header("authorization"), QByteArray("Bearer acc-me"));

        // Shift+Enter is a line break; Enter sends the trimmed text.
        window()->requestActivate();
        // Key clicks go to the item with the active focus, so typing has to wait until the field
        // has it.
        item("messageField")->forceActiveFocus();
        QTRY_VERIFY(item("messageField")->hasActiveFocus());
        type("  one");
        QTest::keyClick(window(), Qt::Key_Return, Qt::ShiftModifier);
        type("two ");
        // The field keeps the spaces as typed; trimming happens only on sending, which is why the
        // sent text below is "one\ntwo".
        QCOMPARE(item("messageField")->property("text").toString(), QStringLiteral("  one\ntwo "));
        QCOMPARE(texts().size(), 1);
        QTest::keyClick(window(), Qt::Key_Return);
        // Compared without waiting: the message must be in the list as soon as Enter is handled,
        // before the backend has answered.
        QCOMPARE(texts().last(), QStringLiteral("one\ntwo"));
        QVERIFY(m_session->messages()->messages().last().isMine);
        QCOMPARE(item("messageField")->property("text").toString(), QString());
        QTRY_COMPARE(m_server->requests("POST", "/messages/send").size(), 1);
        QCOMPARE(jsonOf(m_server->requests("POST", "/messages/send")[0].body),
                 QJsonObject({{"receiverId", "f1"}, {"text", "one\ntwo"}}));

        // Now the local time of that message, without a zone designator.
        m_server->clearRequests();
        QTRY_VERIFY(!polls().isEmpty());
        const QString since = polls().last().query.queryItemValue("since", QUrl::FullyDecoded);
        // Accepts three or six digits of fraction and no trailing Z or offset.
        static const QRegularExpression localForm(
            QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}(\d{3})?$)"));
        QVERIFY2(localForm.match(since).hasMatch(), qPrintable(since));
        // The first 23 characters reach to the milliseconds, as in 2024-05-01T06:03:22.512, and
        // any microseconds are cut off. Without a zone the text is read as local time, so a UTC
        // value would fail the ten-second check wherever local time is not UTC.
        const QDateTime sent = QDateTime::fromString(since.left(23), Qt::ISODateWithMs);
        QVERIFY(qAbs(sent.msecsTo(QDateTime::currentDateTime())) < 10000);

        // An empty text sends nothing.
        type("   ");
        QTest::keyClick(window(), Qt::Key_Return);
        QCOMPARE(texts().size(), 2);
    }

    // The window opens ready for typing: the message field has the focus.
    void theFieldHasTheFocusOnOpening() {
        open();
        window()->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window()));
        QTRY_VERIFY(item("messageField")->hasActiveFocus());
    }

    void newMessagesAreAppendedInOrder() {
        open();
        QTRY_COMPARE(texts().size(), 1);
        // Answers the two new messages only to the time of m1. Once "since" has moved on the
        // answer is empty, so a poll that failed to advance would keep asking with the old time.
        m_server->on("GET", "/messages/" + kFriend, [](const ReceivedRequest &r) {
            if (r.query.queryItemValue("since", QUrl::FullyDecoded) == "2024-05-01T06:03:22.512Z")
                return ScriptedResponse::json(200, R"([
                    {"id":"m2","senderId":"f1","text":"a","createdAt":"2024-05-01T06:04:00.000001Z"},
                    {"id":"m3","senderId":"me","text":"b","createdAt":"2024-05-01T06:05:00Z"}])");
            return ScriptedResponse::json(200, "[]");
        });
        QTRY_COMPARE(texts(), (QStringList{"<b>сайн уу</b>", "a", "b"}));
        QVERIFY(m_session->messages()->messages().last().isMine);
        // last() needs a non-empty list, so the first poll is awaited before its value is read.
        QTRY_VERIFY(!polls().isEmpty());
        // Retried because the newest recorded poll may still carry the older time. The time of m3
        // was written without a fraction and goes back with .000 added.
        QTRY_COMPARE(polls().last().query.queryItemValue("since", QUrl::FullyDecoded),
                     QStringLiteral("2024-05-01T06:05:00.000Z"));
    }

    // A backend that keeps what is sent and returns its own copies in every
    // poll: each send shows once, two sends of one text show twice, and the
    // next "since" is the backend's time of the last copy, in its own form.
    void ownMessagesShowOnceTheirCopiesArePolled() {
        struct Sent {
            std::mutex lock;
            QJsonArray copies;
        };
        auto sent = std::make_shared<Sent>();
        m_server->on("POST", "/messages/send", [sent](const ReceivedRequest &r) {
            const std::lock_guard guard(sent->lock);
            sent->copies.append(QJsonObject{
                {"id", QStringLiteral("s%1").arg(sent->copies.size() + 1)},
                {"senderId", "me"},
                {"text", jsonOf(r.body)["text"]},
                {"createdAt", QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)}});
            return ScriptedResponse::json(201, "{}");
        });
        m_server->on("GET", "/messages/" + kFriend, [sent](const ReceivedRequest &r) {
            if (!r.query.hasQueryItem(QStringLiteral("since")))
                return ScriptedResponse::json(200, kBackendMessage);
            const std::lock_guard guard(sent->lock);
            return ScriptedResponse::json(200, QJsonDocument(sent->copies).toJson());
        });
        const auto ids = [this] {
            QStringList out;
            for (const OnlineMessage &m : m_session->messages()->messages())
                out << m.id;
            return out;
        };
        open();
        QTRY_COMPARE(texts().size(), 1);

        QVERIFY(m_session->send(QStringLiteral("сайн")));
        QTRY_COMPARE(ids(), (QStringList{"m1", "s1"}));
        const QString copyTime = [&] {
            const std::lock_guard guard(sent->lock);
            return sent->copies[0].toObject()["createdAt"].toString();
        }();
        m_server->clearRequests();
        QTRY_VERIFY(polls().size() >= 2);
        QCOMPARE(polls().last().query.queryItemValue("since", QUrl::FullyDecoded), copyTime);
        QCOMPARE(texts(), (QStringList{"<b>сайн уу</b>", "сайн"}));

        QVERIFY(m_session->send(QStringLiteral("дахин")));
        QVERIFY(m_session->send(QStringLiteral("дахин")));
        QTRY_COMPARE(ids(), (QStringList{"m1", "s1", "s2", "s3"}));
        m_server->clearRequests();
        QTRY_VERIFY(polls().size() >= 2);
        QCOMPARE(texts(), (QStringList{"<b>сайн уу</b>", "сайн", "дахин", "дахин"}));
        QVERIFY(m_session->messages()->messages().last().isMine);
    }

    // A long conversation opens at its newest message with the newest 500 as
    // rows and the rest packed; a message that arrives comes into view, and
    // the rows stay 500.
    void longConversationOpensAndStaysAtTheNewest() {
        auto lock = std::make_shared<std::mutex>();
        auto arrived = std::make_shared<QJsonArray>();
        serveConversation(20000, lock, arrived);
        open();
        OnlineMessageModel *model = m_session->messages();
        QTRY_COMPARE(model->count(), OnlineMessageModel::kKept);
        QCOMPARE(model->older().size(), 20000 - OnlineMessageModel::kKept);
        QCOMPARE(texts().last(), QStringLiteral("Мессеж 20000"));
        QTRY_COMPARE(bottomText(), QStringLiteral("Мессеж 20000"));
        // Still there once every row in view has its own height.
        QTest::qWait(300);
        QCOMPARE(bottomText(), QStringLiteral("Мессеж 20000"));
        QVERIFY(!item("newMessagesMarker")->isVisible());

        {
            const std::lock_guard guard(*lock);
            arrived->append(friendMessage("n1", QStringLiteral("шинэ")));
        }
        QTRY_COMPARE(texts().last(), QStringLiteral("шинэ"));
        QTRY_COMPARE(bottomText(), QStringLiteral("шинэ"));
        QCOMPARE(model->count(), OnlineMessageModel::kKept);
        QCOMPARE(model->older().size(), 20000 - OnlineMessageModel::kKept + 1);
        QVERIFY(!item("newMessagesMarker")->isVisible());
        // The view is fed from what the model keeps: nothing asks again.
        QCOMPARE(m_server->requests("GET", "/messages/" + kFriend).size() - polls().size(), 1);
    }

    // Scrolled up, the view stays where the user is: older messages come in
    // above as the top draws near, new ones raise the marker, and the marker
    // (by keyboard, or a click) goes to the newest, where the rows are the
    // newest 500 again.
    void scrolledUpTheMarkerTakesTheUserDown_data() {
        QTest::addColumn<bool>("byKeyboard");
        QTest::newRow("keyboard") << true;
        QTest::newRow("click") << false;
    }
    void scrolledUpTheMarkerTakesTheUserDown() {
        QFETCH(bool, byKeyboard);
        auto lock = std::make_shared<std::mutex>();
        auto arrived = std::make_shared<QJsonArray>();
        serveConversation(2000, lock, arrived);
        open();
        OnlineMessageModel *model = m_session->messages();
        QTRY_COMPARE(bottomText(), QStringLiteral("Мессеж 2000"));
        QQuickItem *list = item("messageList");
        QQuickItem *marker = item("newMessagesMarker");

        wheel(10);
        QTRY_VERIFY(!list->property("following").toBool());
        const QString reading = bottomText();
        QVERIFY(reading != QStringLiteral("Мессеж 2000"));
        {
            const std::lock_guard guard(*lock);
            arrived->append(friendMessage("n1", QStringLiteral("шинэ")));
        }
        QTRY_COMPARE(texts().last(), QStringLiteral("шинэ"));
        QTRY_VERIFY(marker->isVisible());
        QCOMPARE(marker->property("label").toString(), QStringLiteral("Шинэ мессеж"));
        QTest::qWait(200);
        QCOMPARE(bottomText(), reading);

        // Up to the top of what is shown: older rows come in above and the
        // row the user reads stays in place.
        while (model->count() == OnlineMessageModel::kKept + 1 &&
               list->property("contentY").toReal() > list->property("originY").toReal())
            wheel(10);
        QTRY_VERIFY(model->count() > OnlineMessageModel::kKept + 1);
        const QString top = m_session->messages()->messages().value(topRow()).text;
        QTest::qWait(200);
        QCOMPARE(m_session->messages()->messages().value(topRow()).text, top);
        QVERIFY(marker->isVisible());

        if (byKeyboard) {
            window()->requestActivate();
            marker->forceActiveFocus(Qt::TabFocusReason);
            QTRY_VERIFY(marker->hasActiveFocus());
            QTest::keyClick(window(), Qt::Key_Return);
        } else {
            const QPointF centre =
                marker->mapToScene(QPointF(marker->width() / 2, marker->height() / 2));
            QTest::mouseClick(window(), Qt::LeftButton, {}, centre.toPoint());
        }
        QTRY_COMPARE(bottomText(), QStringLiteral("шинэ"));
        QVERIFY(list->property("following").toBool());
        QTRY_VERIFY(!marker->isVisible());
        QCOMPARE(model->count(), OnlineMessageModel::kKept);
        QCOMPARE(model->older().size(), 2001 - OnlineMessageModel::kKept);

        // Sending from up in the conversation goes down to the message sent.
        wheel(10);
        QTRY_VERIFY(!list->property("following").toBool());
        window()->requestActivate();
        item("messageField")->forceActiveFocus();
        type("bi");
        QTest::keyClick(window(), Qt::Key_Return);
        QTRY_COMPARE(bottomText(), QStringLiteral("bi"));
    }

    // A malformed or failed answer leaves the list as it was.
    void badAnswersKeepTheConversation() {
        open();
        QTRY_COMPARE(texts().size(), 1);
        // Shared with the server's thread, which may still answer a late poll
        // after this case has ended.
        auto served = std::make_shared<std::atomic<int>>(0);
        m_server->on("GET", "/messages/" + kFriend, [served](const ReceivedRequest &) {
            // Odd requests get a well-formed 200 whose message lacks a sender, even ones a 500
            // that is not JSON. Reaching four means that both kinds were served and that polling
            // went on after each.
            const int n = ++*served;
            return n % 2 ? ScriptedResponse::json(200, R"([{"id":"x","text":"no sender"}])")
                         : ScriptedResponse::json(500, "<html>oops</html>");
        });
        QTRY_VERIFY(*served >= 4);
        QCOMPARE(texts().size(), 1);
    }

    void emptyNameShowsQuestionMarks() {
        // With no messages at all the empty view appears, which holds the second of the two
        // avatars checked here.
        m_server->on("GET", "/messages/" + kFriend, ScriptedResponse::json(200, "[]"));
        open(QString());
        QTRY_VERIFY(item("emptyConversation")->isVisible());
        for (const char *avatar : {"headerAvatar", "bigAvatar"}) {
            auto *letter = item(avatar)->findChild<QQuickItem *>("avatarLetter");
            QCOMPARE(letter->property("text").toString(), QStringLiteral("?"));
        }
    }

    void uploadSizeRule_data() {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("uploaded");
        QTest::newRow("empty file") << qint64(0) << true;
        // 50 * 1024 * 1024 is 52428800, and the limit itself is still allowed; the next row is the
        // first size refused. An empty file is uploaded too.
        QTest::newRow("exactly 50 MiB") << qint64(52428800) << true;
        QTest::newRow("one byte more") << qint64(52428801) << false;
    }
    void uploadSizeRule() {
        QFETCH(qint64, size);
        QFETCH(bool, uploaded);
        answerUploads();
        open();
        QTRY_COMPARE(texts().size(), 1);
        QSignalSpy notices(m_session, &ChatSession::notice);
        const QString path = writeFile(QStringLiteral("edge.bin"), size);
        awaitTask(m_session->uploadAndSend(path));
        const auto uploads = m_server->requests("POST", "/messages/upload");
        if (!uploaded) {
            // The refusal happens before any request, so the server must have seen none and the
            // list keeps only the loaded message.
            QCOMPARE(uploads.size(), 0);
            QCOMPARE(notices.size(), 1);
            QCOMPARE(notices[0][0].toString(),
                     QStringLiteral("50 MB-аас том файл илгээх боломжгүй"));
            QCOMPARE(texts().size(), 1);
            return;
        }
        QCOMPARE(uploads.size(), 1);
        QCOMPARE(uploads[0].parts.size(), 1);
        QCOMPARE(uploads[0].parts[0].name, QByteArray("file"));
        QCOMPARE(uploads[0].parts[0].fileName, QByteArray("edge.bin"));
        QCOMPARE(qint64(uploads[0].parts[0].content.size()), size);
        QCOMPARE(notices.size(), 0);
        QVERIFY(texts().last().startsWith(QStringLiteral("📎 edge.bin (")));
        // The upload is over when the task ends, but the link message's own request may still be
        // on its way, so it is awaited.
        QTRY_COMPARE(m_server->requests("POST", "/messages/send").size(), 1);
        QCOMPARE(jsonOf(m_server->requests("POST", "/messages/send")[0].body)["text"].toString(),
                 texts().last());
        QVERIFY(!m_session->uploading());
    }

    // Three dropped files upload side by side and each becomes a link message;
    // a file that is gone or is a folder is left out.
    void droppedFiles() {
        answerUploads();
        open();
        QTRY_COMPARE(texts().size(), 1);
        const QList<QUrl> files{
            QUrl::fromLocalFile(writeFile(QStringLiteral("small.txt"), 10)),
            QUrl::fromLocalFile(writeFile(QStringLiteral("big.zip"), 20)),
            QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("gone.txt"))),
            QUrl::fromLocalFile(m_dir.path()),
            QUrl(QStringLiteral("https://example.com/not-a-file")),
            QUrl::fromLocalFile(writeFile(QStringLiteral("a \"b\"; c=d.txt"), 3)),
        };
        // writeFile() returns an empty path on failure, which becomes an empty URL. Checking the
        // three real files first keeps a setup error from looking like a skipped upload.
        QVERIFY(!files[0].isEmpty() && !files[1].isEmpty() && !files[5].isEmpty());
        m_session->uploadFiles(files);
        // The loaded message plus one link for each of the three real files; the missing file, the
        // folder and the https URL add none.
        QTRY_COMPARE(texts().size(), 4);
        QStringList links = texts().mid(1);
        // The uploads may finish in any order, so the links are sorted before comparing.
        links.sort();
        QCOMPARE(links, (QStringList{
                            // Quotes in a file name travel escaped; the part stays whole.
                            "📎 a %22b%22; c=d.txt (0.0 KB)\nhttps://127.0.0.1/files/uploads/1/a "
                            "%22b%22; c=d.txt",
                            "📎 big.zip (3.0 MB)\nhttps://127.0.0.1/files/uploads/1/big.zip",
                            "📎 small.txt (1.5 KB)\nhttps://127.0.0.1/files/uploads/1/small.txt",
                        }));
        QCOMPARE(m_server->requests("POST", "/messages/upload").size(), 3);
        QTRY_COMPARE(m_server->requests("POST", "/messages/send").size(), 3);
        QTRY_VERIFY(!m_session->uploading());
    }

    // Each row is an answer the upload cannot use: an error status, a missing url, a size given as
    // text, and a body that is not JSON. They share one outcome: a single notice, no link message
    // and no send.
    void uploadFailures_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("refused") << 413 << QByteArray(R"({"message":"Too large"})");
        QTest::newRow("no url") << 201 << QByteArray(R"({"filename":"a","size":1})");
        QTest::newRow("size a text")
            << 201 << QByteArray("{\"url\":\"https://h/a\",\"filename\":\"a\",\"size\":\"1\"}");
        QTest::newRow("not JSON") << 201 << QByteArray("<html/>");
    }
    void uploadFailures() {
        QFETCH(int, status);
        QFETCH(QByteArray, answer);
        m_server->on("POST", "/messages/upload", ScriptedResponse::json(status, answer));
        open();
        QTRY_COMPARE(texts().size(), 1);
        QSignalSpy notices(m_session, &ChatSession::notice);
        awaitTask(m_session->uploadAndSend(writeFile(QStringLiteral("f.txt"), 5)));
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices[0][0].toString(), QStringLiteral("Файл илгээхэд алдаа гарлаа"));
        QCOMPARE(texts().size(), 1);
        // The busy state must end after a failure as well, or the window would go on showing an
        // upload.
        QVERIFY(!m_session->uploading());
        QCOMPARE(m_server->requests("POST", "/messages/send").size(), 0);
    }

    // A link message whose send fails stays on screen, with the notice.
    void failedSendAfterUploadKeepsTheMessage() {
        answerUploads();
        m_server->on("POST", "/messages/send", ScriptedResponse::json(403, R"({"message":"x"})"));
        open();
        QTRY_COMPARE(texts().size(), 1);
        QSignalSpy notices(m_session, &ChatSession::notice);
        awaitTask(m_session->uploadAndSend(writeFile(QStringLiteral("small.txt"), 5)));
        QCOMPARE(notices.size(), 1);
        // The loaded message and the link; the failed send does not take the link away.
        QCOMPARE(texts().size(), 2);
    }

    // Without the backend, a send and an upload say that a connection is
    // needed (the message stays), and the window's bar says so until a poll
    // gets through again.
    void unreachableBackendNeedsAConnection() {
        StoreConnection *connection = storeConnectionProvider();
        open();
        QTRY_COMPARE(texts().size(), 1);
        QQuickItem *bar = item("offlineBar");
        QVERIFY(bar);
        QVERIFY(!bar->isVisible());
        // A 503 counts as an unreachable backend and gives the connection notice, unlike the 413
        // of the upload cases, which gives the general upload error.
        const auto gone = ScriptedResponse::json(503, R"("Service Unavailable")");
        m_server->on("POST", "/messages/send", gone);
        m_server->on("POST", "/messages/upload", gone);
        m_server->on("GET", "/messages/" + kFriend, gone);
        QSignalSpy notices(m_session, &ChatSession::notice);
        // send() returns true because the message was accepted into the list; the failure arrives
        // later as a notice.
        QVERIFY(m_session->send(QStringLiteral("сайн уу")));
        QTRY_COMPARE(notices.size(), 1);
        QCOMPARE(notices[0][0].toString(), StoreConnection::kNeedsConnection);
        QCOMPARE(texts().size(), 2);
        QVERIFY(connection->offline());
        QTRY_VERIFY(bar->isVisible());
        QCOMPARE(bar->property("text").toString(), StoreConnection::kNeedsConnection);
        awaitTask(m_session->uploadAndSend(writeFile(QStringLiteral("f.txt"), 5)));
        QCOMPARE(notices.size(), 2);
        QCOMPARE(notices[1][0].toString(), StoreConnection::kNeedsConnection);

        // Only the polls recover while sends and uploads still answer 503, so it is a poll that
        // clears the offline state. The connection object is shared by all the cases, so this also
        // leaves it online for the next one.
        m_server->on("GET", "/messages/" + kFriend, ScriptedResponse::json(200, "[]"));
        QTRY_VERIFY(!connection->offline());
        QTRY_VERIFY(!bar->isVisible());
    }

    // Polls held up (a backend that hangs, or polls that all wait for one
    // token renewal) are not repeated: one at a time per conversation. A
    // backend that answers "since" inclusively repeats messages, which show
    // once. The conversation is one no earlier window polled, so a poll still
    // on its way from the window of the previous case is not counted.
    void heldPollsBringEachMessageOnce() {
        const QByteArray slow = "slow";
        // Polls are held by the server until the test lets them go.
        auto held = std::make_shared<std::atomic<bool>>(true);
        // Releases the server's handler even when a check fails and leaves the case early;
        // otherwise it would loop forever. The flag is shared by pointer because the handler can
        // outlive this function.
        const auto release = qScopeGuard([held] { *held = false; });
        m_server->on("GET", "/messages/" + slow, [held](const ReceivedRequest &r) {
            // The first load is not held, so the window gets its message and goes on to the polls
            // under test.
            if (!r.query.hasQueryItem(QStringLiteral("since")))
                return ScriptedResponse::json(200, kBackendMessage);
            while (*held)
                std::this_thread::sleep_for(10ms);
            // m1 repeats what is already on screen and m2 comes twice within one answer, so
            // repeats are covered both across answers and inside one.
            return ScriptedResponse::json(200, R"([
                {"id":"m1","senderId":"f1","text":"<b>сайн уу</b>","createdAt":"2024-05-01T06:03:22.512Z"},
                {"id":"m2","senderId":"f1","text":"a","createdAt":"2024-05-01T06:04:00Z"},
                {"id":"m2","senderId":"f1","text":"a","createdAt":"2024-05-01T06:04:00Z"}])");
        });
        open(QStringLiteral("Ану"), slow);
        QTRY_COMPARE(texts().size(), 1);
        QTRY_COMPARE(polls(slow).size(), 1);
        QTest::qWait(500); // five more ticks
        QCOMPARE(polls(slow).size(), 1);
        // Once it is answered, polling goes on; every answer repeats m1 and m2.
        *held = false;
        QTRY_COMPARE(texts(), (QStringList{"<b>сайн уу</b>", "a"}));
        // Waiting for the fourth poll means that several repeated answers have been taken in
        // before the list is compared again.
        QTRY_VERIFY(polls(slow).size() >= 4);
        QCOMPARE(texts(), (QStringList{"<b>сайн уу</b>", "a"}));
    }

    // A window belongs to the user it was opened for. When that user signs
    // out, or another signs in (even before the window opens), it stops,
    // says so, and sends nothing more, not even what was typed just then.
    void windowStopsWhenItsUserLeaves_data() {
        // The first two rows change the user after the window has opened, the last two before. An
        // empty nowSignedIn means that nobody is signed in.
        QTest::addColumn<QString>("openedFor");
        QTest::addColumn<QString>("nowSignedIn");
        QTest::addColumn<bool>("changeAfterOpening");
        QTest::addColumn<QString>("notice");
        QTest::newRow("signed out") << "me"
                                    << "" << true << ChatSession::kSignedOutNotice;
        QTest::newRow("another user") << "me"
                                      << "other" << true << ChatSession::kOtherUserNotice;
        QTest::newRow("another user at the start")
            << "someone"
            << "me" << false << ChatSession::kOtherUserNotice;
        QTest::newRow("nobody at the start") << "me"
                                             << "" << false << ChatSession::kSignedOutNotice;
    }
    void windowStopsWhenItsUserLeaves() {
        QFETCH(QString, openedFor);
        QFETCH(QString, nowSignedIn);
        QFETCH(bool, changeAfterOpening);
        QFETCH(QString, notice);
        // Signs "me" back in however the case ends, since the store is shared.
        const auto restore = qScopeGuard([this] { signInAs("me"); });
        // Clearing the store stands for signing out; saving other tokens and another user stands
        // for a second sign-in.
        auto changeUser = [&] {
            if (nowSignedIn.isEmpty())
                awaitTask(m_storage.clearAll());
            else
                signInAs(nowSignedIn);
        };
        if (!changeAfterOpening)
            changeUser();
        open(QStringLiteral("Ану"), kFriend, openedFor.toUtf8());
        if (changeAfterOpening) {
            // The window must have loaded and be polling before the change, so that it is a
            // running window that has to stop.
            QTRY_COMPARE(texts().size(), 1);
            QTRY_VERIFY(!polls().isEmpty());
            changeUser();
            // Typed before the window has noticed: it is not sent either.
            m_session->send(QStringLiteral("typed just then"));
        }
        QTRY_COMPARE(m_session->stopNotice(), notice);
        QVERIFY(item("stopNotice")->isVisible());
        QVERIFY(!item("messageField")->isVisible());
        QVERIFY(!item("chatSpinner")->isVisible());
        // Once stopped, the session refuses a message outright, whereas the return value of the
        // earlier send is left unchecked because the window had not yet noticed the change.
        QVERIFY(!m_session->send(QStringLiteral("later")));
        answerUploads();
        awaitTask(m_session->uploadAndSend(writeFile(QStringLiteral("small.txt"), 5)));
        // Gives a send or upload that slipped through the time to reach the server before the
        // counts are taken.
        QTest::qWait(400); // four ticks
        QCOMPARE(m_server->requests("POST", "/messages/send").size(), 0);
        QCOMPARE(m_server->requests("POST", "/messages/upload").size(), 0);
        // Requests from before the stop are cleared first, so the next three ticks show whether
        // polling itself has ended: no request of any kind may arrive.
        m_server->clearRequests();
        QTest::qWait(300);
        QCOMPARE(m_server->requests().size(), 0);
    }
};

// Runs the slots in the order they are declared, inside a GUI application that the windows need.
// The moc output is included below because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(ChatWindowTest)
#include "ChatWindowTest.moc"
