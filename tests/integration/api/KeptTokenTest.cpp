// The access token is read from the secure store once, not before every
// request: a poll every few seconds would otherwise ask the store's daemon
// all day. A change of the tokens by any SecureStorage (another process's
// included: they share the change stamp) and a 401 make the next request read
// the store again.
#include "AwaitTask.h"
#include "TestHttpsBackend.h"

#include "core/api/ApiClient.h"
#include "core/storage/SecretStore.h"
#include "core/storage/SecureStorage.h"

#include <QMap>
#include <QTemporaryDir>
#include <QTest>

using namespace dovrek;
using namespace dovrek::test;

namespace {

// Entries shared by every store made on them, as the platform's store is
// shared by the processes; counts the reads of each key.
struct Entries {
    QMap<QString, QString> values;
    QMap<QString, int> reads;
};

class SharedSecretStore : public SecretStore {
public:
    explicit SharedSecretStore(std::shared_ptr<Entries> entries)
        : m_entries(std::move(entries)) {}

    QCoro::Task<std::optional<QString>> read(QString key) override {
        ++m_entries->reads[key];
        if (!m_entries->values.contains(key))
            co_return std::nullopt;
        co_return m_entries->values.value(key);
    }
    QCoro::Task<void> write(QString key, QString value) override {
        m_entries->values.insert(key, value);
        co_return;
    }
    QCoro::Task<void> remove(QString key) override {
        m_entries->values.remove(key);
        co_return;
    }

private:
    std::shared_ptr<Entries> m_entries;
};

} // namespace

class KeptTokenTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<TestHttpsBackend> m_server;
    std::shared_ptr<Entries> m_entries = std::make_shared<Entries>();
    // The bearer header the backend refuses.
    std::shared_ptr<QByteArray> m_refused = std::make_shared<QByteArray>("none");

    QByteArray lastBearer() const {
        return m_server->requests("GET", "/friends").constLast().header("Authorization");
    }

private slots:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        m_server = std::make_unique<TestHttpsBackend>(m_dir.filePath("ca"));
        QVERIFY2(m_server->isValid(), qPrintable(m_server->error()));
        m_server->on("GET", "/friends", [refused = m_refused](const ReceivedRequest &r) {
            return r.header("Authorization") == *refused
                       ? ScriptedResponse::json(401, R"({"message":"Token expired"})")
                       : ScriptedResponse::json(200, "[]");
        });
    }

    void readOnceThenAgainAfterAChange() {
        SecureStorage storage(std::make_unique<SharedSecretStore>(m_entries));
        awaitTask(storage.saveTokens("acc-1", "ref-1"));
        ApiClient api(&storage, m_server->clientConfig());
        for (int i = 0; i < 5; ++i)
            awaitTask(api.get("/friends"));
        QCOMPARE(m_entries->reads.value(SecureStorage::kAccessToken), 1);
        QCOMPARE(lastBearer(), QByteArray("Bearer acc-1"));

        // Written here (a renewal, a sign-in): the next request has it.
        awaitTask(storage.saveTokens("acc-2", "ref-2"));
        awaitTask(api.get("/friends"));
        QCOMPARE(lastBearer(), QByteArray("Bearer acc-2"));

        // Written by another process's store.
        SecureStorage other(std::make_unique<SharedSecretStore>(m_entries));
        awaitTask(other.saveTokens("acc-3", "ref-3"));
        awaitTask(api.get("/friends"));
        QCOMPARE(lastBearer(), QByteArray("Bearer acc-3"));
        awaitTask(api.get("/friends"));
        QCOMPARE(m_entries->reads.value(SecureStorage::kAccessToken), 3);

        // Signed out elsewhere: no token goes out any more.
        awaitTask(other.clearAll());
        awaitTask(api.get("/friends"));
        QCOMPARE(lastBearer(), QByteArray());
    }

    // A token changed behind the stamp's back (an older client, the store
    // edited by hand) and refused: the 401 makes the client read the store
    // again, and the request goes through with what it holds, no renewal.
    void refusalReadsTheStoreAgain() {
        SecureStorage storage(std::make_unique<SharedSecretStore>(m_entries));
        awaitTask(storage.saveTokens("acc-1", "ref-1"));
        ApiClient api(&storage, m_server->clientConfig());
        awaitTask(api.get("/friends"));
        m_entries->values.insert(SecureStorage::kAccessToken, "acc-2");
        *m_refused = "Bearer acc-1";
        awaitTask(api.get("/friends"));
        QCOMPARE(lastBearer(), QByteArray("Bearer acc-2"));
        QVERIFY(m_server->requests("POST", "/auth/refresh").isEmpty());
    }
};

QTEST_GUILESS_MAIN(KeptTokenTest)
#include "KeptTokenTest.moc"
