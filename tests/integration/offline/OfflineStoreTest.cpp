#include "AwaitTask.h"
#include "DevServer.h"

#include "core/api/ApiClient.h"
#include "core/api/HttpError.h"
#include "core/storage/AnswerCache.h"
#include "core/storage/SecureStorage.h"
#include "features/home/CatalogStore.h"
#include "features/home/OfflineCatalogBackend.h"
#include "features/online_chat/FriendsManager.h"
#include "features/online_chat/OnlineBackend.h"
#include "shared/providers/ProcessCell.h"
#include "shared/providers/StoreConnection.h"

#include <QCoroTimer>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace dovrek;
using namespace dovrek::test;
using namespace std::chrono_literals;

namespace {

QJsonValue answerOfSize(int bytes) {
    return QJsonObject{{QStringLiteral("pad"), QString(bytes, u'x')}};
}

// A catalogue whose answer comes a moment after it is asked for.
class SlowCatalog : public CatalogBackend {
public:
    QCoro::Task<QJsonValue> get(const QString &, const QUrlQuery &,
                                std::shared_ptr<CancelToken>) override {
        co_await QCoro::sleepFor(50ms);
        co_return answerOfSize(10);
    }
    QCoro::Task<QJsonValue> post(const QString &, const QJsonValue &) override {
        co_return QJsonValue();
    }
};

} // namespace

// The store's reads when the backend goes away and comes back: the kept
// answers of the signed-in user, the offline state and its background retry,
// against the development backend over HTTPS on loopback.
class OfflineStoreTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    std::unique_ptr<DevServer> m_server;
    SecureStorage m_storage;
    std::unique_ptr<ApiClient> m_api;

    // Starts the backend again on the same address with the same data.
    bool restartServer(int port) {
        const QString dataDir = m_server->dataDir();
        m_server = std::make_unique<DevServer>(QStringList{QStringLiteral("--control"),
                                                           QStringLiteral("--port"),
                                                           QString::number(port)},
                                               dataDir);
        if (m_server->start())
            return true;
        qWarning("%s", qPrintable(m_server->stderrText()));
        return false;
    }

private slots:
    void initTestCase() {
        Config config;
        config.timings.offlineRetryFirst = 100ms;
        config.timings.offlineRetryMax = 400ms;
        // Only the return to online refreshes the friends here.
        config.timings.friendsScreenRefresh = std::chrono::hours(1);
        config.timings.httpConnectTimeout = 3s;
        config.timings.httpReceiveTimeout = 5s;
        Config::setInstance(config);
        m_server = std::make_unique<DevServer>(QStringList{QStringLiteral("--control")});
        QVERIFY2(m_server->start(), qPrintable(m_server->stderrText()));
        config.apiUrl = QUrl(m_server->baseUrl());
        config.caFile = m_server->caFile();
        m_api = std::make_unique<ApiClient>(&m_storage, config);
        const QJsonObject tokens = m_server->tokensFor(QStringLiteral("bat@dovrek.test"));
        awaitTask(m_storage.saveTokens(tokens.value("accessToken").toString(),
                                       tokens.value("refreshToken").toString()));
    }

    void cleanupTestCase() {
        if (m_server)
            m_server->stop();
    }

    // Bounded on disk, the answers saved longest ago going first; each user
    // reads only their own; signing out removes the user's folder.
    void cacheBoundsAndUsers() {
        QTemporaryDir root;
        AnswerCache cache(root.path(), 5000);
        const auto put = [&cache](const QString &user, const QString &key, const QJsonValue &body) {
            awaitTask(cache.put(user, key, body));
        };
        const auto get = [&cache](const QString &user, const QString &key) {
            return awaitTask(cache.get(user, key));
        };
        for (int i = 0; i < 6; ++i) {
            put(QStringLiteral("a"), QStringLiteral("/k%1").arg(i), answerOfSize(1000));
            QTest::qWait(15); // distinct save times
        }
        QVERIFY(cache.sizeOnDisk() <= 5000);
        QVERIFY(!get(QStringLiteral("a"), QStringLiteral("/k0")));
        QVERIFY(!get(QStringLiteral("a"), QStringLiteral("/k1")));
        const auto newest = get(QStringLiteral("a"), QStringLiteral("/k5"));
        QVERIFY(newest);
        QCOMPARE(newest->body, answerOfSize(1000));
        QVERIFY(qAbs(newest->savedAt.secsTo(QDateTime::currentDateTime())) < 60);

        // One answer over the bound stays alone: everything older goes.
        put(QStringLiteral("a"), QStringLiteral("/big"), answerOfSize(8000));
        QVERIFY(get(QStringLiteral("a"), QStringLiteral("/big")));
        QVERIFY(!get(QStringLiteral("a"), QStringLiteral("/k5")));

        // Users apart, under one bound: the other user's answer, saved
        // later, pushes out the oversized one. Nothing is kept for nobody.
        put(QStringLiteral("b"), QStringLiteral("/big"), answerOfSize(10));
        QCOMPARE(get(QStringLiteral("b"), QStringLiteral("/big"))->body, answerOfSize(10));
        QVERIFY(!get(QStringLiteral("a"), QStringLiteral("/big")));
        put(QStringLiteral("a"), QStringLiteral("/big"), answerOfSize(20));
        QCOMPARE(get(QStringLiteral("a"), QStringLiteral("/big"))->body, answerOfSize(20));
        QVERIFY(cache.userFolder("a") != cache.userFolder("b"));
        QVERIFY(!get(QStringLiteral("c"), QStringLiteral("/big")));
        put(QString(), QStringLiteral("/x"), answerOfSize(10));
        QVERIFY(!get(QString(), QStringLiteral("/x")));
        // The folder names no user id in the clear.
        QVERIFY(!cache.userFolder(QStringLiteral("user-42")).contains(QStringLiteral("user-42")));

        awaitTask(cache.removeUser(QStringLiteral("b")));
        QVERIFY(!QDir(cache.userFolder("b")).exists());
        QVERIFY(!get(QStringLiteral("b"), QStringLiteral("/big")));
        QVERIFY(get(QStringLiteral("a"), QStringLiteral("/big")));

        // A damaged file reads as nothing kept, and goes.
        put(QStringLiteral("a"), QStringLiteral("/bad"), answerOfSize(10));
        const QStringList files = QDir(cache.userFolder("a")).entryList(QDir::Files);
        for (const QString &name : files) {
            QFile f(QDir(cache.userFolder("a")).filePath(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("{\"key\": \"/bad\", \"savedAt\": 1");
        }
        QVERIFY(!get(QStringLiteral("a"), QStringLiteral("/bad")));
        QVERIFY(!get(QStringLiteral("a"), QStringLiteral("/big")));
        QVERIFY(QDir(cache.userFolder("a")).entryList(QDir::Files).isEmpty());
    }

    // The disk work waits on the cache's worker, never on the caller's
    // thread: a read whose file blocks (a pipe nobody writes yet) leaves this
    // thread free to write it. And the work keeps the order it was asked in:
    // a get right after a put reads the new answer, a removal right after a
    // put leaves nothing.
    void diskWorkOffTheCallersThread() {
        QTemporaryDir root;
        AnswerCache cache(root.path());
        const QString a = QStringLiteral("a");
        awaitTask(cache.put(a, QStringLiteral("/k"), answerOfSize(1)));
        const QStringList files = QDir(cache.userFolder(a)).entryList(QDir::Files);
        QCOMPARE(files.size(), 1);
        const QString path = QDir(cache.userFolder(a)).filePath(files[0]);
        QVERIFY(QFile::remove(path));
        QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        auto pending = cache.get(a, QStringLiteral("/k"));
        QFile pipe(path);
        QVERIFY(pipe.open(QIODevice::WriteOnly)); // waits for the worker's open
        pipe.write(R"({"key":"/k","savedAt":1,"body":{"pad":"p"}})");
        pipe.close();
        const auto fromPipe = awaitTask(std::move(pending));
        QVERIFY(fromPipe);
        QCOMPARE(fromPipe->body, QJsonValue(QJsonObject{{"pad", "p"}}));
        QVERIFY(QFile::remove(path));

        cache.put(a, QStringLiteral("/k"), answerOfSize(2));
        QCOMPARE(awaitTask(cache.get(a, QStringLiteral("/k")))->body, answerOfSize(2));
        cache.put(a, QStringLiteral("/k"), answerOfSize(3));
        cache.put(a, QStringLiteral("/other"), answerOfSize(4));
        awaitTask(cache.removeUser(a));
        QVERIFY(!QDir(cache.userFolder(a)).exists());
    }

    // A read that ends after its user signed out keeps nothing for them.
    void readEndingAfterSignOutKeepsNothing() {
        QTemporaryDir root;
        AnswerCache cache(root.path());
        QString user = QStringLiteral("user-a");
        OfflineCatalogBackend backend(std::make_shared<SlowCatalog>(), &cache, nullptr,
                                      [&user] { return user; });
        auto read = backend.get(QStringLiteral("/apps/featured"));
        user.clear();
        QCOMPARE(awaitTask(std::move(read)), answerOfSize(10));
        QVERIFY(!awaitTask(cache.get(QStringLiteral("user-a"), QStringLiteral("/apps/featured"))));
        QVERIFY(!QDir(cache.userFolder(QStringLiteral("user-a"))).exists());
    }

    void unreachableFailures() {
        QVERIFY(StoreConnection::isUnreachable(Error(Error::Kind::Connection, "refused")));
        QVERIFY(StoreConnection::isUnreachable(Error(Error::Kind::Timeout, "slow")));
        QVERIFY(StoreConnection::isUnreachable(HttpError(503, "Unavailable", QJsonValue())));
        QVERIFY(StoreConnection::isUnreachable(HttpError(500, "Error", QJsonValue())));
        QVERIFY(!StoreConnection::isUnreachable(HttpError(404, "Not Found", QJsonValue())));
        QVERIFY(!StoreConnection::isUnreachable(HttpError(401, "Unauthorized", QJsonValue())));
        QVERIFY(!StoreConnection::isUnreachable(Error(Error::Kind::Validation, "bad")));

        const QDateTime now(QDate(2026, 12, 16), QTime(14, 30));
        QVERIFY(StoreConnection::noticeFor(QDateTime(QDate(2026, 12, 16), QTime(9, 5)), now)
                    .contains(QStringLiteral("09:05 цагаас хойш")));
        QVERIFY(StoreConnection::noticeFor(QDateTime(QDate(2026, 12, 14), QTime(9, 5)), now)
                    .contains(QStringLiteral("2026-12-14 09:05 цагаас хойш")));
    }

    // Browse and see the friends, lose the backend: the friends say they
    // need a connection and put the store offline, which shows the kept
    // answers. The backend back, the store and the friends refresh by
    // themselves.
    void offlineAndBack() {
        AnswerCache cache(m_dir.filePath(QStringLiteral("answers")));
        StoreConnection *connection = storeConnectionProvider();
        QString user = QStringLiteral("user-a");
        auto backend = std::make_shared<OfflineCatalogBackend>(
            std::make_shared<ApiCatalogBackend>(m_api.get()), &cache, connection,
            [&user] { return user; });
        CatalogStore store(backend);
        store.followConnection(connection);
        ProcessCell<OnlineBackend>::override(new ApiOnlineBackend(m_api.get(), connection, this));
        FriendsManager friends;
        QSignalSpy notices(&friends, &FriendsManager::notice);
        friends.componentComplete();

        AsyncAppList *featured = store.featuredAppsProvider();
        AsyncApp *detail = store.appDetailProvider(QStringLiteral("taska"));
        QTRY_VERIFY_WITH_TIMEOUT(featured->hasData() && detail->hasData(), 10000);
        const int featuredCount = featured->count();
        QVERIFY(featuredCount > 0);
        QTRY_VERIFY_WITH_TIMEOUT(!friends.loading(), 10000);
        QVERIFY2(!friends.hasError(), qPrintable(friends.error()));
        QVERIFY(!connection->offline());
        QVERIFY(connection->notice().isEmpty());

        const int port = QUrl(m_server->baseUrl()).port();
        m_server->stop();

        // The friends first: their call alone puts the store offline.
        friends.reload();
        QTRY_VERIFY_WITH_TIMEOUT(!friends.loading(), 10000);
        QCOMPARE(friends.error(), StoreConnection::kNeedsConnection);
        QVERIFY(connection->offline());
        friends.setSearchMode(true);
        friends.setSearchText(QStringLiteral("bo"));
        QTRY_COMPARE_WITH_TIMEOUT(friends.searchError(), StoreConnection::kNeedsConnection, 10000);
        friends.sendRequest(QStringLiteral("someone"));
        QTRY_COMPARE_WITH_TIMEOUT(notices.size(), 1, 10000);
        QCOMPARE(notices[0][0].toString(), StoreConnection::kNeedsConnection);

        featured->reload();
        detail->reload();
        QTRY_VERIFY_WITH_TIMEOUT(!featured->isLoading() && !detail->isLoading(), 10000);
        QVERIFY2(featured->hasData(), qPrintable(featured->error()));
        QCOMPARE(featured->count(), featuredCount);
        QVERIFY(detail->hasData());
        QCOMPARE(detail->app().slug, QStringLiteral("taska"));
        QVERIFY(connection->offline());
        QVERIFY(connection->notice().startsWith(QStringLiteral("Дэлгүүр офлайн байна")));

        // Nothing kept: the failure shows.
        AsyncApp *unseen = store.appDetailProvider(QStringLiteral("never-seen"));
        QTRY_VERIFY_WITH_TIMEOUT(unseen->hasError(), 10000);
        // Another user is shown nothing of the first one's answers.
        user = QStringLiteral("user-b");
        featured->reload();
        QTRY_VERIFY_WITH_TIMEOUT(featured->hasError(), 10000);
        user = QStringLiteral("user-a");
        featured->reload();
        QTRY_VERIFY_WITH_TIMEOUT(featured->hasData(), 10000);

        // A write says it needs a connection.
        try {
            awaitTask(
                backend->post(QStringLiteral("/apps/taska/reviews"), QJsonObject{{"rating", 5}}));
            QFAIL("posted without a backend");
        } catch (const Error &e) {
            QVERIFY2(e.message().startsWith(StoreConnection::kNeedsConnection), e.what());
        }

        // The backend back on the same address: the retry finds it and the
        // shown cells and the friends are loaded again, quietly.
        QSignalSpy back(connection, &StoreConnection::backOnline);
        QSignalSpy featuredDelivered(featured, &AsyncCell::delivered);
        QSignalSpy detailDelivered(detail, &AsyncCell::delivered);
        QVERIFY(restartServer(port));
        QTRY_VERIFY_WITH_TIMEOUT(!connection->offline(), 10000);
        QCOMPARE(back.size(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(featuredDelivered.size() >= 1 && detailDelivered.size() >= 1,
                                 10000);
        QVERIFY(featured->hasData() && detail->hasData());
        QVERIFY(connection->notice().isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(!friends.hasError(), 10000);
        ProcessCell<OnlineBackend>::override(nullptr);
    }
};

QTEST_GUILESS_MAIN(OfflineStoreTest)
#include "OfflineStoreTest.moc"
