// Renewing the tokens when several requests, in one process or in several,
// are refused at once. The development backend runs without renewal grace:
// a refresh token works exactly once, and a second use signs the user out.
#include "AwaitTask.h"
#include "integration/devserver/DevServer.h"

#include "core/api/ApiClient.h"
#include "core/storage/SecureStorage.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

#include <memory>

using dovrek::ApiClient;
using dovrek::Config;
using dovrek::SecureStorage;
using dovrek::test::awaitTask;
using dovrek::test::DevServer;

namespace {

const QString kBat = QStringLiteral("bat@dovrek.test");
const char *kRequesterFlag = "--requester";

// Sends `count` requests at once; yields how many succeeded.
QCoro::Task<int> requestAtOnce(ApiClient *api, int count) {
    std::vector<QCoro::Task<dovrek::ApiResponse>> calls;
    for (int i = 0; i < count; ++i)
        calls.push_back(api->get(i % 2 ? QStringLiteral("/friends") : QStringLiteral("/licenses")));
    int ok = 0;
    for (auto &call : calls) {
        try {
            co_await call;
            ++ok;
        } catch (const std::exception &) {
        }
    }
    co_return ok;
}

// A second process of the same user: the configuration comes from the
// environment, the tokens from the shared secure store. Exit code 0 when
// every request succeeded and nobody was signed out.
int runRequester(int count) {
    SecureStorage storage;
    ApiClient api(&storage, Config::load());
    int authFailures = 0;
    api.setOnAuthFailure([&authFailures] { ++authFailures; });
    const int ok = awaitTask(requestAtOnce(&api, count));
    return ok == count && authFailures == 0 ? 0 : 1;
}

} // namespace

class TokenRenewalTest : public QObject {
    Q_OBJECT

    std::unique_ptr<DevServer> m_server;
    SecureStorage m_storage;
    Config m_config;

    void signIn() {
        const QJsonObject tokens = m_server->tokensFor(kBat);
        QVERIFY(tokens.value("accessToken").isString());
        awaitTask(m_storage.saveTokens(tokens.value("accessToken").toString(),
                                       tokens.value("refreshToken").toString()));
    }
    void expireAccessTokens() {
        const auto reply = m_server->post("/control/tokens/expire", QJsonObject{});
        QCOMPARE(reply.status, 200);
    }

private slots:
    void initTestCase() {
        m_server = std::make_unique<DevServer>(QStringList{
            QStringLiteral("--control"), QStringLiteral("--refresh-grace"), QStringLiteral("0")});
        QVERIFY2(m_server->start(), qPrintable(m_server->stderrText()));
        m_config.apiUrl = QUrl(m_server->baseUrl());
        m_config.caFile = m_server->caFile();
    }

    void init() {
        awaitTask(m_storage.clearAll());
        signIn();
    }

    // Requests refused together share one renewal and all go through.
    void oneRenewalInAProcess() {
        ApiClient api(&m_storage, m_config);
        int authFailures = 0;
        api.setOnAuthFailure([&authFailures] { ++authFailures; });
        const auto before = awaitTask(m_storage.getRefreshToken());
        expireAccessTokens();

        QCOMPARE(awaitTask(requestAtOnce(&api, 6)), 6);
        QCOMPARE(authFailures, 0);
        const auto after = awaitTask(m_storage.getRefreshToken());
        QVERIFY(after && after != before);

        // A request refused after that renewal finished uses the stored
        // token instead of spending the new refresh token again.
        expireAccessTokens();
        QCOMPARE(awaitTask(requestAtOnce(&api, 1)), 1);
        QCOMPARE(awaitTask(requestAtOnce(&api, 2)), 2);
        QCOMPARE(authFailures, 0);
    }

    // The main window and two chat windows, each its own process, refused at
    // once: one renews, the others find the new token in the store.
    void processesShareTheRenewal() {
        ApiClient api(&m_storage, m_config);
        int authFailures = 0;
        api.setOnAuthFailure([&authFailures] { ++authFailures; });
        expireAccessTokens();

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DOVREK_API_URL", m_server->baseUrl());
        env.insert("DOVREK_CA_FILE", m_server->caFile());
        std::vector<std::unique_ptr<QProcess>> others;
        for (int i = 0; i < 2; ++i) {
            auto p = std::make_unique<QProcess>();
            p->setProcessEnvironment(env);
            p->setProcessChannelMode(QProcess::ForwardedChannels);
            p->start(QCoreApplication::applicationFilePath(),
                     {QString::fromLatin1(kRequesterFlag), QStringLiteral("4")});
            QVERIFY(p->waitForStarted());
            others.push_back(std::move(p));
        }
        QCOMPARE(awaitTask(requestAtOnce(&api, 4)), 4);
        for (auto &p : others) {
            // waitForFinished() is false for a process that has already ended.
            QVERIFY(p->state() == QProcess::NotRunning || p->waitForFinished(60'000));
            QCOMPARE(p->exitStatus(), QProcess::NormalExit);
            QCOMPARE(p->exitCode(), 0);
        }
        QCOMPARE(authFailures, 0);
        QVERIFY(awaitTask(m_storage.getAccessToken()).has_value());
        // Still signed in for the next request.
        QCOMPARE(awaitTask(requestAtOnce(&api, 1)), 1);
    }
};

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 3 && args.at(1) == QLatin1String(kRequesterFlag))
        return runRequester(args.at(2).toInt());
    TokenRenewalTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "TokenRenewalTest.moc"
