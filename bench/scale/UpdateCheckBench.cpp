// The installed-app update check against the development backend: registers
// the first N apps of its catalogue as installed at version 0.0.1 in a fresh
// database, runs one check through the client's own service (its HTTP
// client, bearer token from the secure store, Config::updateChecksAtOnce
// requests at a time) and prints how long it took and how many updates it
// found. Driven by scale_bench.sh.
//
//   scale_update_bench --token ACCESS_TOKEN --db FILE [--apps 500]
// The backend origin and its CA come from DOVREK_API_URL and DOVREK_CA_FILE,
// the requests at a time from DOVREK_UPDATE_CHECKS_AT_ONCE.
#include "core/api/ApiClient.h"
#include "core/db/AppDatabase.h"
#include "core/db/InstalledAppsCompanion.h"
#include "core/storage/SecureStorage.h"
#include "features/update/AppUpdateService.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QUrlQuery>
#include <cstdio>

using namespace dovrek;

namespace {

QCoro::Task<int> runBench(QString token, QString dbFile, int apps) {
    SecureStorage storage;
    co_await storage.saveTokens(token, QStringLiteral("unused"));
    const Config config = Config::load();
    if (!config.problems.isEmpty()) {
        std::fprintf(stderr, "configuration: %s\n",
                     qPrintable(config.problems.join(QStringLiteral("; "))));
        co_return 1;
    }
    ApiClient client(&storage, config);
    AppDatabase database(dbFile);
    try {
        int registered = 0;
        for (int page = 1; registered < apps; ++page) {
            QUrlQuery query;
            query.addQueryItem(QStringLiteral("page"), QString::number(page));
            query.addQueryItem(QStringLiteral("limit"), QStringLiteral("100"));
            const ApiResponse answer = co_await client.get(QStringLiteral("/apps"), query);
            const QJsonArray items = answer.body.toObject().value(QLatin1String("items")).toArray();
            if (items.isEmpty())
                break;
            for (const QJsonValue &item : items) {
                if (registered == apps)
                    break;
                const QJsonObject app = item.toObject();
                co_await database.upsertApp(InstalledAppsCompanion::registration(
                    app.value(QLatin1String("id")).toString(),
                    app.value(QLatin1String("slug")).toString(),
                    app.value(QLatin1String("name")).toString(), QStringLiteral("0.0.1"),
                    QStringLiteral("/nowhere"), QStringLiteral("FREE"),
                    QDateTime::currentDateTime()));
                ++registered;
            }
        }
        int notified = 0;
        AppUpdateService service(
            &client, &database,
            [&notified](const QString &, const QString &, const QString &) { ++notified; });
        QElapsedTimer timer;
        timer.start();
        co_await service.checkInstalledApps();
        const qint64 ms = timer.elapsed();
        int updates = 0;
        for (const InstalledApp &row : co_await database.getAllInstalled())
            updates += row.hasUpdate;
        std::printf("installed=%d at_once=%d span_ms=%lld updates=%d notifications=%d\n",
                    registered, config.updateChecksAtOnce, ms, updates, notified);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "update check bench failed: %s\n", e.what());
        co_return 1;
    }
    co_return 0;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOptions(
        {{QStringLiteral("token"), QStringLiteral("Access token."), QStringLiteral("TOKEN")},
         {QStringLiteral("db"), QStringLiteral("Database file to make."), QStringLiteral("FILE")},
         {QStringLiteral("apps"), QStringLiteral("Installed apps (500)."), QStringLiteral("N"),
          QStringLiteral("500")}});
    parser.process(app);
    return QCoro::waitFor(runBench(parser.value(QStringLiteral("token")),
                                   parser.value(QStringLiteral("db")),
                                   parser.value(QStringLiteral("apps")).toInt()));
}
