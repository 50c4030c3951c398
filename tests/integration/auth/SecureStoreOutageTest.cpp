// The secure store failing under a running client (locked, gone, too slow),
// through a fake store: nobody is signed out, the client says so and goes on
// once the store answers again.
#include "AwaitTask.h"
#include "TestHttpsBackend.h"

#include "core/api/ApiClient.h"
#include "core/storage/SecretStore.h"
#include "core/storage/SecureStorage.h"
#include "features/auth/AuthNotifier.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QMap>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using namespace dovrek;
using namespace dovrek::test;
using namespace std::chrono_literals;

namespace {

// Entries in memory; `reads` and `writes` say whether the store answers.
class FakeSecretStore : public SecretStore {
public:
    QMap<QString, QString> entries;
    bool reads = true;
    bool writes = true;

    QCoro::Task<std::optional<QString>> read(QString key) override {
        if (!reads)
            throw Error(Error::Kind::Storage, QStringLiteral("Secure store: locked"));
        if (!entries.contains(key))
            co_return std::nullopt;
        co_return entries.value(key);
    }
    QCoro::Task<void> write(QString key, QString value) override {
        if (!writes)
            throw Error(Error::Kind::Storage, QStringLiteral("Secure store: locked"));
        entries.insert(key, value);
        co_return;
    }
    QCoro::Task<void> remove(QString key) override {
        if (!writes)
            throw Error(Error::Kind::Storage, QStringLiteral("Secure store: locked"));
        entries.remove(key);
        co_return;
    }
};

const QString kSecretService = QStringLiteral("org.freedesktop.secrets");

bool secretServiceRunning() {
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(kSecretService);
}

} // namespace

class SecureStoreOutageTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<TestHttpsBackend> m_server;
    FakeSecretStore *m_store = nullptr;
    std::unique_ptr<SecureStorage> m_storage;
    // The keyring daemon this test started in place of the session's own.
    std::unique_ptr<QProcess> m_keyring;

    // Ends the keyring daemon of this test's private session, by its id.
    void stopKeyring() {
        if (m_keyring) {
            m_keyring->terminate();
            QVERIFY(m_keyring->waitForFinished());
            m_keyring.reset();
        } else {
            const QDBusReply<uint> pid =
                QDBusConnection::sessionBus().interface()->servicePid(kSecretService);
            QVERIFY2(pid.isValid(), qPrintable(pid.error().message()));
            QCOMPARE(::kill(static_cast<pid_t>(pid.value()), SIGTERM), 0);
        }
        QTRY_VERIFY_WITH_TIMEOUT(!secretServiceRunning(), 5000);
    }

    // A new daemon on the same keyring files: locked unless given the password.
    void startKeyring(bool unlocked) {
        m_keyring = std::make_unique<QProcess>();
        QStringList args{"--foreground", "--components=secrets"};
        if (unlocked)
            args << "--unlock";
        m_keyring->start("gnome-keyring-daemon", args);
        QVERIFY(m_keyring->waitForStarted());
        if (unlocked)
            m_keyring->write(qEnvironmentVariable("KEYRING_PASSWORD", "dovrek-test").toUtf8());
        m_keyring->closeWriteChannel();
        QTRY_VERIFY_WITH_TIMEOUT(secretServiceRunning(), 5000);
    }

    void saveSession() {
        m_store->entries = {{SecureStorage::kAccessToken, "acc-1"},
                            {SecureStorage::kRefreshToken, "ref-1"},
                            {SecureStorage::kSessionGeneration, "g1"},
                            {SecureStorage::kUserId, "u1"},
                            {SecureStorage::kUserEmail, "bold@example.mn"},
                            {SecureStorage::kDisplayName, "Болд Бат"},
                            {SecureStorage::kUserRole, "user"}};
    }

private slots:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        m_server = std::make_unique<TestHttpsBackend>(m_dir.filePath("ca"));
        QVERIFY2(m_server->isValid(), qPrintable(m_server->error()));
        Config c = Config::instance();
        c.timings.offlineRetryFirst = 100ms;
        c.timings.offlineRetryMax = 400ms;
        Config::setInstance(c);
    }

    void init() {
        auto store = std::make_unique<FakeSecretStore>();
        m_store = store.get();
        m_storage = std::make_unique<SecureStorage>(std::move(store));
        m_server->reset();
        m_server->on("GET", "/apps", [](const ReceivedRequest &r) {
            return r.header("authorization") == "Bearer acc-1"
                       ? ScriptedResponse::json(200, "[]")
                       : ScriptedResponse::json(401, R"({"message":"Token expired"})");
        });
        m_server->on(
            "POST", "/auth/refresh",
            ScriptedResponse::json(200, R"({"accessToken":"acc-2","refreshToken":"ref-2"})"));
    }

    // At start: a store that cannot be read is not "signed out"; the saved
    // user comes back once it answers, without a restart.
    void unreadableAtStartWaitsForTheStore() {
        saveSession();
        m_store->reads = false;
        ApiClient api(m_storage.get(), m_server->clientConfig(Config::instance()));
        AuthNotifier auth(&api, m_storage.get());
        QTRY_VERIFY(!auth.restoring() || auth.storeUnavailable());
        QVERIFY(auth.storeUnavailable());
        QVERIFY(!auth.signedIn());
        QVERIFY(!m_storage->reachable());

        m_store->reads = true;
        QTRY_VERIFY_WITH_TIMEOUT(auth.signedIn(), 5000);
        QVERIFY(!auth.storeUnavailable());
        QVERIFY(m_storage->reachable());
        QCOMPARE(auth.state().user->id, QStringLiteral("u1"));
    }

    // While signed in: requests fail without signing anyone out, and go
    // through again once the store answers.
    void lockedWhileSignedInSignsNobodyOut() {
        saveSession();
        ApiClient api(m_storage.get(), m_server->clientConfig(Config::instance()));
        AuthNotifier auth(&api, m_storage.get());
        QTRY_VERIFY(auth.signedIn());
        QSignalSpy changes(m_storage.get(), &SecureStorage::reachableChanged);

        m_store->reads = false;
        m_store->writes = false;
        const auto failure = failureOf(api.get("/apps"));
        QVERIFY(failure);
        QCOMPARE(failure->kind(), Error::Kind::Storage);
        QVERIFY(auth.signedIn());
        QVERIFY(!m_storage->reachable());
        QVERIFY(m_server->requests("POST", "/auth/refresh").isEmpty());

        m_store->reads = true;
        m_store->writes = true;
        QTRY_VERIFY_WITH_TIMEOUT(m_storage->reachable(), 5000);
        QCOMPARE(changes.size(), 2);
        QCOMPARE(awaitTask(api.get("/apps")).status, 200);
        QVERIFY(auth.signedIn());
    }

    // A renewal spends the refresh token only when it can save what it gets.
    void renewalNeedsAStoreThatTakesWrites() {
        saveSession();
        m_store->entries[SecureStorage::kAccessToken] = "acc-old";
        ApiClient api(m_storage.get(), m_server->clientConfig(Config::instance()));
        AuthNotifier auth(&api, m_storage.get());
        QTRY_VERIFY(auth.signedIn());

        m_store->writes = false;
        const auto failure = failureOf(api.get("/apps"));
        QVERIFY(failure);
        QVERIFY(m_server->requests("POST", "/auth/refresh").isEmpty());
        QCOMPARE(m_store->entries.value(SecureStorage::kRefreshToken), QStringLiteral("ref-1"));
        QVERIFY(auth.signedIn());
    }

    // The real keyring daemon killed while the client runs, a new one started
    // locked, then one that is unlocked: the tokens read as locked, never as
    // missing, and come back once the store is open, without a restart.
    void keyringRestartedUnderTheClient() {
        SecureStorage storage;
        awaitTask(storage.saveTokens("acc-1", "ref-1"));
        QCOMPARE(awaitTask(storage.getAccessToken()), std::optional<QString>("acc-1"));

        stopKeyring();
        startKeyring(false);
        const auto failure = failureOf(storage.getAccessToken());
        QVERIFY(failure);
        QCOMPARE(failure->kind(), Error::Kind::Storage);
        QVERIFY2(failure->message().contains("locked"), qPrintable(failure->message()));
        QVERIFY(!storage.reachable());

        stopKeyring();
        startKeyring(true);
        QCOMPARE(awaitTask(storage.getAccessToken()), std::optional<QString>("acc-1"));
        QCOMPARE(awaitTask(storage.getRefreshToken()), std::optional<QString>("ref-1"));
        QTRY_VERIFY_WITH_TIMEOUT(storage.reachable(), 5000);
    }

    // The real keyring, locked while the client runs: it answers reads as if
    // it were empty, which must not read as "signed out". Last: the keyring
    // cannot be unlocked again without a prompt.
    void lockedKeyringIsNotAnEmptyOne() {
        SecureStorage storage;
        awaitTask(storage.saveTokens("acc-1", "ref-1"));
        QCOMPARE(awaitTask(storage.getAccessToken()), std::optional<QString>("acc-1"));

        QDBusInterface service("org.freedesktop.secrets", "/org/freedesktop/secrets",
                               "org.freedesktop.Secret.Service", QDBusConnection::sessionBus());
        const QDBusMessage locked =
            service.call("Lock", QVariant::fromValue(QList<QDBusObjectPath>{
                                     QDBusObjectPath("/org/freedesktop/secrets/aliases/default")}));
        QVERIFY2(locked.type() == QDBusMessage::ReplyMessage, qPrintable(locked.errorMessage()));

        const auto failure = failureOf(storage.getAccessToken());
        QVERIFY(failure);
        QCOMPARE(failure->kind(), Error::Kind::Storage);
        QVERIFY2(failure->message().contains("locked"), qPrintable(failure->message()));
        QVERIFY(failureOf(storage.getThemeMode()));
        QVERIFY(!storage.reachable());
    }
};

QTEST_GUILESS_MAIN(SecureStoreOutageTest)

#include "SecureStoreOutageTest.moc"
