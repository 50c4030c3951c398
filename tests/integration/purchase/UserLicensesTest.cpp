/*
 * Checks the list of a user's licences against a scripted HTTPS backend: when it is fetched, when
 * it is emptied without a request, and what happens on bad or late answers. The tests wait for the
 * provider's `delivered` signal, then compare its status and list with the number of requests the
 * backend has recorded. Most of them play the sign-in state through `m_signedIn`, which the
 * provider reads through a callback and learns about from onAuthStateChanged(); one uses a real
 * AuthNotifier instead.
 */
#include "AwaitTask.h"
#include "TestHttpsBackend.h"

#include "core/api/ApiClient.h"
#include "core/storage/SecureStorage.h"
#include "features/auth/AuthNotifier.h"
#include "features/purchase/UserLicensesProvider.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace dovrek;
using namespace dovrek::test;
using namespace std::chrono_literals;

namespace {

// The second entry has a null app and no "isActive": it must still be accepted, with an empty app
// id.
constexpr auto kTwoLicenses = R"([
    {"id":"l1","app":{"id":"a1"},"licenseKey":"AAAA-BBBB-CCCC-DDDD","isActive":true},
    {"id":"l2","app":null,"licenseKey":"FREE"}])";

} // namespace

class UserLicensesTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    std::unique_ptr<TestHttpsBackend> m_server;
    // Declared before m_api, which holds a pointer to it, so it is destroyed after it.
    SecureStorage m_storage;
    std::unique_ptr<ApiClient> m_api;
    bool m_signedIn = false;

    // The callback reads the flag at the time of the call, so a test can sign in or out after the
    // provider is built.
    std::unique_ptr<UserLicensesProvider> provider() {
        return std::make_unique<UserLicensesProvider>(m_api.get(), [this] { return m_signedIn; });
    }
    int licenceRequests() const { return int(m_server->requests("GET", "/licenses").size()); }

private slots:
    void initTestCase() {
        m_server = std::make_unique<TestHttpsBackend>(m_dir.filePath(QStringLiteral("ca")));
        QVERIFY2(m_server->isValid(), qPrintable(m_server->error()));
        Config c = m_server->clientConfig();
        c.timings.httpReceiveTimeout = 5s;
        m_api = std::make_unique<ApiClient>(&m_storage, c);
    }

    void init() {
        // The server is shared and the tests compare absolute request counts, so no request may
        // carry over.
        m_server->reset();
        m_signedIn = false;
    }

    void signedOutIsEmptyWithoutRequest() {
        auto licenses = provider();
        QSignalSpy delivered(licenses.get(), &UserLicensesProvider::delivered);
        // Even with nothing to fetch, the first result comes from the event loop and not from the
        // constructor, so a spy attached afterwards still sees it.
        QCOMPARE(licenses->status(), UserLicensesProvider::Status::Loading);
        QVERIFY(delivered.wait());
        QCOMPARE(licenses->status(), UserLicensesProvider::Status::Ready);
        QVERIFY(licenses->licenses().isEmpty());
        QCOMPARE(m_server->requests().size(), 0);
    }

    void followsAuthStateAndInvalidation() {
        m_server->on("GET", "/licenses", ScriptedResponse::json(200, kTwoLicenses));
        auto licenses = provider();
        QSignalSpy delivered(licenses.get(), &UserLicensesProvider::delivered);
        QVERIFY(delivered.wait());
        QCOMPARE(licenceRequests(), 0);

        m_signedIn = true; // sign-in
        licenses->onAuthStateChanged();
        QVERIFY(delivered.wait());
        QCOMPARE(licenceRequests(), 1);
        QCOMPARE(licenses->licenses().size(), 2);
        QCOMPARE(licenses->licenses()[0].appId, QStringLiteral("a1"));
        QCOMPARE(licenses->licenses()[1].appId, QString());
        QCOMPARE(licenses->licenseList().size(), 2);

        licenses->onAuthStateChanged(); // a new user record, e.g. a nickname
        QVERIFY(delivered.wait());
        licenses->reload(); // after a purchase
        QVERIFY(delivered.wait());
        // Three in all: sign-in, the new user record and the reload. Each one fetches again.
        QCOMPARE(licenceRequests(), 3);

        m_signedIn = false; // sign-out empties the list at once, without asking
        // Counted beforehand because the signal must come within the call itself; there is no wait
        // before the comparison.
        const qsizetype before = delivered.size();
        licenses->onAuthStateChanged();
        QCOMPARE(delivered.size(), before + 1);
        QVERIFY(licenses->licenses().isEmpty());
        QCOMPARE(licenceRequests(), 3);
    }

    void followsTheSignedInUser() {
        m_server->on("GET", "/licenses", ScriptedResponse::json(200, kTwoLicenses));
        // Saved before the notifier is built, since it restores the user from the store.
        awaitTask(m_storage.saveUser("u1", "bat@example.mn", "Бат", "user"));
        awaitTask(m_storage.saveTokens("acc-SECRET", "ref-SECRET"));
        AuthNotifier auth(m_api.get(), &m_storage, [](const QUrl &) { return false; });
        std::unique_ptr<UserLicensesProvider> licenses(
            UserLicensesProvider::following(&auth, m_api.get()));
        // The saved user is restored: the list follows.
        QTRY_COMPARE(licenses->licenses().size(), 2);
        // Only a lower bound, as restoring the user may announce more than one change. The exact
        // count is taken just below, to show that signing out adds none.
        QVERIFY(licenceRequests() >= 1);

        const int asked = licenceRequests();
        awaitTask(auth.signOut());
        QTRY_COMPARE(licenses->status(), UserLicensesProvider::Status::Ready);
        QVERIFY(licenses->licenses().isEmpty());
        QCOMPARE(licenceRequests(), asked);
    }

    void failures_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        // The last three rows arrive with status 200 but in the wrong form. They must end as an
        // error, not as an empty list, which would look like a user without licences.
        QTest::newRow("http error") << 500 << QByteArray(R"({"message":"down"})");
        QTest::newRow("not an array") << 200 << QByteArray(R"({"licenses":[]})");
        QTest::newRow("element without id") << 200 << QByteArray(R"([{"licenseKey":"K"}])");
        QTest::newRow("expiresAt a number")
            << 200 << QByteArray(R"([{"id":"l","licenseKey":"K","expiresAt":1}])");
    }
    void failures() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        m_server->on("GET", "/licenses", ScriptedResponse::json(status, body));
        m_signedIn = true;
        auto licenses = provider();
        QSignalSpy delivered(licenses.get(), &UserLicensesProvider::delivered);
        QVERIFY(delivered.wait());
        QCOMPARE(licenses->status(), UserLicensesProvider::Status::Error);
        QVERIFY(!licenses->error().isEmpty());
    }

    void newerComputationWins() {
        m_signedIn = true;
        ScriptedResponse slow = ScriptedResponse::json(200, kTwoLicenses);
        slow.delayMs = 400;
        m_server->on("GET", "/licenses", slow);
        auto licenses = provider();
        QSignalSpy delivered(licenses.get(), &UserLicensesProvider::delivered);
        // The first request must have reached the server before the answer is replaced, or it
        // would get the quick empty list too.
        QTRY_COMPARE(licenceRequests(), 1);
        m_server->on("GET", "/licenses", ScriptedResponse::json(200, "[]"));
        licenses->reload();
        QVERIFY(delivered.wait());
        QCOMPARE(licenses->licenses().size(), 0);
        // The slow first answer arrives later and is dropped.
        QVERIFY(!delivered.wait(800));
        // The 800 ms wait outlasts the 400 ms delay, so the old answer with two licences has had
        // time to arrive without being delivered.
        QCOMPARE(delivered.size(), 1);
        QCOMPARE(licenses->licenses().size(), 0);
    }
};

QTEST_GUILESS_MAIN(UserLicensesTest)
#include "UserLicensesTest.moc"
