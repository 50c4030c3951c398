// Downloads one file from the development backend through the client's own
// HTTP client (ApiClient::download, bearer token from the secure store) and
// prints the speed of each round. Driven by throughput.sh, which compares it
// with curl against the same server.
//
//   devserver_download_bench --url URL --token ACCESS_TOKEN --out FILE [--rounds N]
// The backend origin and its CA come from DOVREK_API_URL and DOVREK_CA_FILE.
#include "core/api/ApiClient.h"
#include "core/storage/SecureStorage.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <cstdio>

using namespace dovrek;

namespace {

QCoro::Task<int> runBench(const QUrl &url, const QString &token, const QString &out, int rounds) {
    SecureStorage storage;
    co_await storage.saveTokens(token, QStringLiteral("unused"));
    const Config config = Config::load();
    if (!config.problems.isEmpty()) {
        std::fprintf(stderr, "configuration: %s\n",
                     qPrintable(config.problems.join(QStringLiteral("; "))));
        co_return 1;
    }
    ApiClient client(&storage, config);
    for (int round = 1; round <= rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        try {
            co_await client.download(url, out);
        } catch (const Error &e) {
            std::fprintf(stderr, "download failed: %s\n", qPrintable(e.message()));
            co_return 1;
        }
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        const double mib = double(QFileInfo(out).size()) / (1024.0 * 1024.0);
        std::printf("client_round=%d mib=%.1f seconds=%.3f mib_s=%.1f\n", round, mib, seconds,
                    mib / seconds);
        std::fflush(stdout);
    }
    co_return 0;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOptions(
        {{QStringLiteral("url"), QStringLiteral("File to download."), QStringLiteral("URL")},
         {QStringLiteral("token"), QStringLiteral("Access token."), QStringLiteral("TOKEN")},
         {QStringLiteral("out"), QStringLiteral("Where to write it."), QStringLiteral("FILE")},
         {QStringLiteral("rounds"), QStringLiteral("Downloads to time (3)."), QStringLiteral("N"),
          QStringLiteral("3")}});
    parser.process(app);
    return QCoro::waitFor(runBench(
        QUrl(parser.value(QStringLiteral("url"))), parser.value(QStringLiteral("token")),
        parser.value(QStringLiteral("out")), parser.value(QStringLiteral("rounds")).toInt()));
}
