// Installs one application from the development backend through the client's
// own download manager (address request, download with the SHA-256 computed on
// the way, registration, installer start) and prints, per round, the time and
// the growth of the process's peak memory over its size before the round.
// Each round also times the bare download of the same file through the HTTP
// client alone, and the SHA-256 of that file read back from disk alone, so
// the install's own cost shows apart from the transfer's and the hash's (the
// install overlaps the two: at best it takes as long as the slower one). The
// install's time until its installer starts (downloaded and checked) is
// printed too: after it, the time is the app installer's own.
// Driven by install.sh, which times curl on the same file.
//
// With a second app (--pair), a round is instead the two installs started
// together through the client's download notifier, as "Бүгдийг шинэчлэх"
// starts them: both downloads side by side, then their installers one at a
// time. It prints the time until both have ended, the time until both were
// downloaded and checked, and whether the installers ever ran together.
//
//   install_bench --app-id ID --slug SLUG --checksum HEX --token TOKEN
//                 [--pair ID,SLUG,HEX] [--rounds N] [--installer-log FILE]
// The backend origin and its CA come from DOVREK_API_URL and DOVREK_CA_FILE.
#include "core/api/ApiClient.h"
#include "core/db/AppDatabase.h"
#include "core/storage/SecureStorage.h"
#include "features/downloads/DownloadManager.h"
#include "features/downloads/DownloadNotifier.h"
#include "features/downloads/Sha256.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QCoroTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <optional>

using namespace dovrek;
using namespace std::chrono_literals;

namespace {

qint64 statusKib(const char *field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// Starts a new peak: VmHWM falls back to the current size.
void resetPeak() {
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

int lineCount(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? int(f.readAll().count('\n')) : 0;
}

struct App {
    QString appId, slug, checksum;
};

struct Options {
    App app;
    std::optional<App> pair;
    QString token, installerLog;
    int rounds = 3;
};

InstallRequest requestOf(const App &app) {
    return InstallRequest{.appId = app.appId,
                          .appName = app.slug,
                          .slug = app.slug,
                          .licenseKey = QStringLiteral("FREE"),
                          .version = QStringLiteral("1.0.0"),
                          .expectedChecksum = app.checksum};
}

// Waits until the test installer has noted `lines` runs: its copy of itself
// into the install folder is over before the next round.
QCoro::Task<> installersDone(const QString &log, int lines) {
    for (int i = 0; !log.isEmpty() && i < 1200 && lineCount(log) < lines; ++i)
        co_await QCoro::sleepFor(100ms);
}

QCoro::Task<int> runPair(const Options &o, DownloadManager &manager) {
    DownloadNotifier notifier(&manager);
    const QList<App> apps{o.app, *o.pair};
    for (int round = 1; round <= o.rounds; ++round) {
        QElapsedTimer timer;
        QHash<QString, qint64> checkedNs;
        int installing = 0;
        bool together = false;
        QHash<QString, InstallPhase::Phase> last;
        const QMetaObject::Connection watch = QObject::connect(
            &notifier, &DownloadNotifier::stateChanged, [&](const DownloadState &state) {
                for (const App &app : apps) {
                    const InstallPhase::Phase phase = state.value(app.appId).phase;
                    if (phase == last.value(app.appId))
                        continue;
                    if (phase == InstallPhase::Installing)
                        together = together || ++installing > 1;
                    else if (last.value(app.appId) == InstallPhase::Installing)
                        --installing;
                    last.insert(app.appId, phase);
                    if (phase >= InstallPhase::WaitingForTurn && !checkedNs.contains(app.appId))
                        checkedNs.insert(app.appId, timer.nsecsElapsed());
                }
            });
        timer.start();
        QCoro::Task<> first = notifier.install(requestOf(apps[0]));
        QCoro::Task<> second = notifier.install(requestOf(apps[1]));
        try {
            co_await first;
            co_await second;
        } catch (const Error &e) {
            std::fprintf(stderr, "install failed: %s: %s\n", qPrintable(e.kindName()),
                         qPrintable(e.message()));
            co_return 1;
        }
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        QObject::disconnect(watch);
        const qint64 checked =
            std::max(checkedNs.value(apps[0].appId, -1), checkedNs.value(apps[1].appId, -1));
        std::printf("pair_round=%d seconds=%.3f checked_seconds=%.3f installers_together=%d\n",
                    round, seconds, double(checked) / 1e9, together ? 1 : 0);
        std::fflush(stdout);
        co_await installersDone(o.installerLog, 2 * round);
    }
    co_return 0;
}

QCoro::Task<int> run(Options o) {
    SecureStorage storage;
    co_await storage.saveTokens(o.token, QStringLiteral("unused"));
    const Config config = Config::load();
    if (!config.problems.isEmpty()) {
        std::fprintf(stderr, "configuration: %s\n",
                     qPrintable(config.problems.join(QStringLiteral("; "))));
        co_return 1;
    }
    QTemporaryDir dir;
    ApiClient api(&storage, config);
    AppDatabase db(dir.filePath(QStringLiteral("dovrek.db")));
    DownloadManager manager(&api, &db);
    // The client opens its database at start, long before an install: so
    // does this, outside the timing.
    co_await db.getAllInstalled();
    if (o.pair)
        co_return co_await runPair(o, manager);
    const ApiResponse where =
        co_await api.get(QStringLiteral("/downloads/%1/url").arg(o.app.appId));
    const QUrl url(where.body.toObject().value(QStringLiteral("url")).toString());
    double lastProgress = 0;
    for (int round = 1; round <= o.rounds; ++round) {
        QElapsedTimer bare;
        bare.start();
        try {
            co_await api.download(url, dir.filePath(QStringLiteral("bare.bin")));
        } catch (const Error &e) {
            std::fprintf(stderr, "download failed: %s\n", qPrintable(e.message()));
            co_return 1;
        }
        std::printf("download_round=%d seconds=%.3f\n", round, double(bare.nsecsElapsed()) / 1e9);
        // The file was just written: it is read back from the page cache, as
        // the install's hash sees the bytes from memory.
        QElapsedTimer hashing;
        hashing.start();
        QFile bareFile(dir.filePath(QStringLiteral("bare.bin")));
        if (!bareFile.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read the download back\n");
            co_return 1;
        }
        Sha256 sha;
        QByteArray chunk(1 << 20, Qt::Uninitialized);
        for (qint64 n; (n = bareFile.read(chunk.data(), chunk.size())) > 0;)
            sha.update(QByteArrayView(chunk.constData(), n));
        const bool hashMatches = sha.hexDigest() == o.app.checksum;
        std::printf("hash_round=%d seconds=%.3f matches=%d\n", round,
                    double(hashing.nsecsElapsed()) / 1e9, hashMatches ? 1 : 0);
        bareFile.close();
        // The app's own installer on the same file, alone: the part of the
        // install that is not the client's.
        {
            const QString installer = dir.filePath(QStringLiteral("bare.bin"));
            QFile::setPermissions(installer,
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            QProcess process;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.remove(QStringLiteral("DOVREK_INSTALLER_LOG"));
            process.setProcessEnvironment(env);
            const QString target = dir.filePath(QStringLiteral("alone"));
            QElapsedTimer installing;
            installing.start();
            process.start(installer, {QStringLiteral("/SILENT"), QStringLiteral("/NORESTART"),
                                      QStringLiteral("/DIR=") + target});
            const bool ran = process.waitForFinished(120000) &&
                             process.exitStatus() == QProcess::NormalExit &&
                             process.exitCode() == 0;
            std::printf("installer_round=%d seconds=%.3f ran=%d\n", round,
                        double(installing.nsecsElapsed()) / 1e9, ran ? 1 : 0);
            QDir(target).removeRecursively();
        }
        QFile::remove(dir.filePath(QStringLiteral("bare.bin")));

        const qint64 rssBefore = statusKib("VmRSS:");
        resetPeak();
        QElapsedTimer timer;
        timer.start();
        // When the installer starts, the download and its check are over:
        // the rest is the app's own installer and the registration.
        qint64 checkedNs = -1;
        const InstallRequest request = requestOf(o.app);
        try {
            co_await manager.downloadAndInstall(
                request, [&lastProgress, &checkedNs, &timer](const DownloadProgress &p) {
                    lastProgress = p.progress;
                    if (checkedNs < 0 && p.phase == InstallPhase::Installing)
                        checkedNs = timer.nsecsElapsed();
                });
        } catch (const Error &e) {
            std::fprintf(stderr, "install failed: %s: %s\n", qPrintable(e.kindName()),
                         qPrintable(e.message()));
            co_return 1;
        }
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        const qint64 growth = statusKib("VmHWM:") - rssBefore;
        std::printf("install_round=%d seconds=%.3f checked_seconds=%.3f peak_growth_kib=%lld "
                    "progress=%.2f\n",
                    round, seconds, double(checkedNs) / 1e9, growth, lastProgress);
        std::fflush(stdout);
        // The installer copies itself into the install folder: let it finish
        // before the next round measures the disk again.
        co_await installersDone(o.installerLog, round);
    }
    co_return 0;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOptions({
        {QStringLiteral("app-id"), QStringLiteral("Application id."), QStringLiteral("ID")},
        {QStringLiteral("slug"), QStringLiteral("Application slug."), QStringLiteral("SLUG")},
        {QStringLiteral("checksum"), QStringLiteral("Installer SHA-256."), QStringLiteral("HEX")},
        {QStringLiteral("token"), QStringLiteral("Access token."), QStringLiteral("TOKEN")},
        {QStringLiteral("pair"), QStringLiteral("A second app, installed together with the first."),
         QStringLiteral("ID,SLUG,HEX")},
        {QStringLiteral("rounds"), QStringLiteral("Installs to time (3)."), QStringLiteral("N"),
         QStringLiteral("3")},
        {QStringLiteral("installer-log"), QStringLiteral("The test installer's log."),
         QStringLiteral("FILE")},
    });
    parser.process(app);
    Options o;
    o.app = {parser.value(QStringLiteral("app-id")), parser.value(QStringLiteral("slug")),
             parser.value(QStringLiteral("checksum"))};
    if (parser.isSet(QStringLiteral("pair"))) {
        const QStringList fields = parser.value(QStringLiteral("pair")).split(QLatin1Char(','));
        if (fields.size() != 3) {
            std::fprintf(stderr, "--pair takes ID,SLUG,HEX\n");
            return 2;
        }
        o.pair = App{fields[0], fields[1], fields[2]};
    }
    o.token = parser.value(QStringLiteral("token"));
    o.rounds = parser.value(QStringLiteral("rounds")).toInt();
    o.installerLog = parser.value(QStringLiteral("installer-log"));
    return QCoro::waitFor(run(o));
}
