// Sends a large file to TcpChatServer over loopback with TcpChatClient (in a
// child process) and compares the time with socat copying the same file to a
// file over loopback, in the same run. Also reports how much the receiving
// process's peak resident memory grew during the transfer. Each round runs
// socat first and then the client, so both meet the same load; the ratio
// reported is the median of the rounds' ratios.
//
//   lan_transfer_bench [--size-mib 1024] [--rounds 3] [--dir <work dir>]
// Goals: throughput at least 1.0x socat's, memory growth under 32 MiB.
#include "features/lan_chat/services/TcpChatClient.h"
#include "features/lan_chat/services/TcpChatServer.h"

#include "core/config/Error.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

using namespace dovrek;

namespace {

constexpr double kMiB = 1024.0 * 1024.0;
// socat's default 8 KiB blocks make it several times slower on this machine;
// with the client's own 256 KiB chunks it is the stronger baseline.
const QString kSocatBlock = QStringLiteral("262144");

qint64 procStatusKiB(const char *field) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

void resetPeakRss() {
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

// CPU seconds (user + system) used so far by this process or by its
// finished children.
double cpuSeconds(int who) {
    rusage u{};
    getrusage(who, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double cpuTotal() {
    return cpuSeconds(RUSAGE_SELF) + cpuSeconds(RUSAGE_CHILDREN);
}

quint16 freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

bool makeSource(const QString &path, qint64 size) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QByteArray block(4 * 1024 * 1024, Qt::Uninitialized);
    for (qsizetype i = 0; i < block.size(); ++i)
        block[i] = char((i * 2654435761u) >> 13);
    for (qint64 left = size; left > 0; left -= block.size()) {
        const qint64 n = std::min<qint64>(left, block.size());
        if (f.write(block.constData(), n) != n)
            return false;
    }
    // Written back now, so that the write-back does not compete with round 1.
    f.flush();
    return ::fsync(f.handle()) == 0;
}

bool sameContent(const QString &a, const QString &b) {
    return QProcess::execute(QStringLiteral("cmp"), {QStringLiteral("-s"), a, b}) == 0;
}

struct Timing {
    double seconds;
    double cpu; // both ends
};

// socat -> socat, file to file through a loopback TCP connection, same block size as ours.
std::optional<Timing> timeSocat(const QString &src, const QString &dst) {
    const quint16 port = freePort();
    QProcess receiver;
    receiver.setProcessChannelMode(QProcess::MergedChannels);
    receiver.start(QStringLiteral("socat"),
                   {"-d", "-d", "-u", "-b", kSocatBlock,
                    QStringLiteral("TCP-LISTEN:%1,bind=127.0.0.1,reuseaddr").arg(port),
                    QStringLiteral("OPEN:%1,creat,trunc").arg(dst)});
    QByteArray log;
    while (!log.contains("listening on") && receiver.waitForReadyRead(5000))
        log += receiver.readAll();
    if (!log.contains("listening on"))
        return std::nullopt;
    const double cpuBefore = cpuTotal();
    QElapsedTimer t;
    t.start();
    QProcess sender;
    sender.start(QStringLiteral("socat"),
                 {"-u", "-b", kSocatBlock, QStringLiteral("OPEN:%1,rdonly").arg(src),
                  QStringLiteral("TCP:127.0.0.1:%1").arg(port)});
    if (!receiver.waitForFinished(300'000) || receiver.exitCode() != 0)
        return std::nullopt;
    const double seconds = t.nsecsElapsed() / 1e9;
    sender.waitForFinished(10'000);
    return Timing{seconds, cpuTotal() - cpuBefore};
}

struct OwnResult {
    double seconds;
    double cpu;           // both ends
    double receiverCpu;   // this process
    double anonGrowthMiB; // sampled peak of anonymous memory (heap), over the start
    double memoryGrowthMiB;
    QString stored;
};

// TcpChatClient in a child process -> TcpChatServer in this one.
std::optional<OwnResult> timeOwn(const QString &src, const QString &storage) {
    TcpChatServer::Options options;
    options.address = QHostAddress(QHostAddress::LocalHost);
    options.port = 0;
    options.storageDir = storage;
    TcpChatServer server(options);
    server.start();

    std::optional<ChatMessage> received;
    QEventLoop loop;
    QObject::connect(&server, &TcpChatServer::messageReceived, &loop, [&](const ChatMessage &m) {
        received = m;
        loop.quit();
    });
    QTimer::singleShot(300'000, &loop, &QEventLoop::quit);

    resetPeakRss();
    const qint64 before = procStatusKiB("VmRSS:");
    // VmHWM also counts code and library pages first touched during the
    // transfer; sampling the anonymous part shows what the data path holds.
    const qint64 anonBefore = procStatusKiB("RssAnon:");
    qint64 anonPeak = anonBefore;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, &sampler,
                     [&] { anonPeak = std::max(anonPeak, procStatusKiB("RssAnon:")); });
    sampler.start(5);
    const double cpuBefore = cpuTotal();
    const double receiverBefore = cpuSeconds(RUSAGE_SELF);
    QElapsedTimer t;
    t.start();
    QProcess sender;
    sender.setProcessChannelMode(QProcess::ForwardedChannels);
    sender.start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--send"), QString::number(server.serverPort()), src});
    loop.exec();
    const double seconds = t.nsecsElapsed() / 1e9;
    const qint64 peak = procStatusKiB("VmHWM:");
    sender.waitForFinished(10'000);
    if (!received || !received->localPath)
        return std::nullopt;
    return OwnResult{seconds,
                     cpuTotal() - cpuBefore,
                     cpuSeconds(RUSAGE_SELF) - receiverBefore,
                     (anonPeak - anonBefore) / 1024.0,
                     (peak - before) / 1024.0,
                     *received->localPath};
}

QCoro::Task<void> sendOnce(QString port, QString path, int &status) {
    TcpChatClient::Options options;
    options.maxFileBytes =
        std::numeric_limits<qint64>::max(); // the bench file is larger than 25 MiB
    TcpChatClient client(options);
    // The peer is built first: GCC 12 mishandles an aggregate temporary made
    // inside a co_await expression.
    const Peer peer{QStringLiteral("bench"), QStringLiteral("127.0.0.1"), port.toInt()};
    try {
        co_await client.sendFile(peer, path, QStringLiteral("bench"));
        status = 0;
    } catch (const Error &e) {
        std::fprintf(stderr, "send failed: %s\n", e.what());
        status = 1;
    }
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    if (argc == 4 && qstrcmp(argv[1], "--send") == 0) {
        int status = 1;
        QCoro::waitFor(
            sendOnce(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), status));
        return status;
    }

    QCommandLineParser parser;
    parser.addOptions(
        {{QStringLiteral("size-mib"), QStringLiteral("File size in MiB."), QStringLiteral("n"),
          QStringLiteral("1024")},
         {QStringLiteral("rounds"), QStringLiteral("Rounds of each, best kept."),
          QStringLiteral("n"), QStringLiteral("3")},
         {QStringLiteral("dir"), QStringLiteral("Work directory."), QStringLiteral("dir")}});
    parser.addHelpOption();
    parser.process(app);
    const qint64 size = parser.value(QStringLiteral("size-mib")).toLongLong() * 1024 * 1024;
    const int rounds = std::max(1, parser.value(QStringLiteral("rounds")).toInt());

    QTemporaryDir work(parser.isSet(QStringLiteral("dir")) ? parser.value(QStringLiteral("dir")) +
                                                                 QStringLiteral("/lan-bench-XXXXXX")
                                                           : QString());
    if (!work.isValid())
        return std::fprintf(stderr, "no work directory\n"), 2;
    const QString src = work.filePath(QStringLiteral("source.bin"));
    const QString socatCopy = work.filePath(QStringLiteral("socat.bin"));
    const QString storage = work.filePath(QStringLiteral("chat_files"));
    if (!makeSource(src, size))
        return std::fprintf(stderr, "cannot write %s\n", qPrintable(src)), 2;

    double bestSocat = 1e9, bestOwn = 1e9, worstGrowth = 0, worstAnon = 0, socatCpu = 1e9,
           ownCpu = 1e9;
    std::vector<double> ratios;
    for (int round = 0; round < rounds; ++round) {
        const std::optional<Timing> s = timeSocat(src, socatCopy);
        if (!s || QFileInfo(socatCopy).size() != size)
            return std::fprintf(stderr, "socat transfer failed (is socat installed?)\n"), 2;
        QFile::remove(socatCopy);
        const std::optional<OwnResult> o = timeOwn(src, storage);
        if (!o)
            return std::fprintf(stderr, "client/server transfer failed\n"), 2;
        if (round == 0 && !sameContent(src, o->stored))
            return std::fprintf(stderr, "stored file differs from the source\n"), 2;
        QFile::remove(o->stored);
        bestSocat = std::min(bestSocat, s->seconds);
        bestOwn = std::min(bestOwn, o->seconds);
        socatCpu = std::min(socatCpu, s->cpu);
        ownCpu = std::min(ownCpu, o->cpu);
        worstGrowth = std::max(worstGrowth, o->memoryGrowthMiB);
        worstAnon = std::max(worstAnon, o->anonGrowthMiB);
        ratios.push_back(s->seconds / o->seconds);
        std::printf("round %d: socat %.3f s (cpu %.2f s), client/server %.3f s (cpu %.2f s, "
                    "receiver %.2f s), memory growth %.1f MiB (heap %.1f MiB)\n",
                    round + 1, s->seconds, s->cpu, o->seconds, o->cpu, o->receiverCpu,
                    o->memoryGrowthMiB, o->anonGrowthMiB);
    }

    const double mib = size / kMiB;
    std::sort(ratios.begin(), ratios.end());
    const double ratio = ratios[ratios.size() / 2];
    std::printf("LAN transfer of %.0f MiB over loopback, best of %d\n", mib, rounds);
    std::printf("  socat -> socat (file to file): %.3f s, %.0f MiB/s\n", bestSocat,
                mib / bestSocat);
    std::printf("  TcpChatClient -> TcpChatServer: %.3f s, %.0f MiB/s\n", bestOwn, mib / bestOwn);
    std::printf("  CPU time, both ends: socat %.2f s, ours %.2f s\n", socatCpu, ownCpu);
    std::printf("  throughput ratio to socat, median of the rounds: %.2fx (goal >= 1.00x) %s\n",
                ratio, ratio >= 1.0 ? "ok" : "MISSED");
    std::printf("  receiver peak memory growth: %.1f MiB (goal < 32 MiB) %s; "
                "anonymous memory (sampled): %.1f MiB\n",
                worstGrowth, worstGrowth < 32 ? "ok" : "MISSED", worstAnon);
    return ratio >= 1.0 && worstGrowth < 32 ? 0 : 1;
}
