// Test helper: prints this machine's addresses as {"localAddresses":[...]},
// waits for a line on standard input (so that two helpers start together),
// announces under a name, scans once, prints one {"name","address","port"}
// line per peer, keeps announcing for a while so that the other side hears it
// to the end of its own scan, and exits.
#include "features/lan_chat/services/UdpDiscovery.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QCoroSignal>
#include <QCoroTask>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <cstdio>

using namespace dovrek;

namespace {

void printLine(const QJsonObject &o) {
    std::fputs(QJsonDocument(o).toJson(QJsonDocument::Compact).constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

QCoro::Task<void> run(UdpDiscovery &discovery, QString name, int lingerMs) {
    discovery.startAdvertising(name);
    QCORO_FOREACH(const Peer &peer, discovery.scan(name)) {
        printLine({{QStringLiteral("name"), peer.name},
                   {QStringLiteral("address"), peer.address},
                   {QStringLiteral("port"), peer.port}});
    }
    QTimer linger;
    linger.setSingleShot(true);
    linger.start(lingerMs);
    co_await qCoro(&linger, &QTimer::timeout);
    discovery.stop();
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOptions(
        {{QStringLiteral("name"), QStringLiteral("Display name."), QStringLiteral("name")},
         {QStringLiteral("window"), QStringLiteral("Scan window, ms."), QStringLiteral("ms"),
          QStringLiteral("6000")},
         {QStringLiteral("interval"), QStringLiteral("Announce interval, ms."),
          QStringLiteral("ms"), QStringLiteral("5000")},
         {QStringLiteral("linger"), QStringLiteral("Announcing after the scan, ms."),
          QStringLiteral("ms"), QStringLiteral("0")}});
    parser.process(app);

    UdpDiscovery::Options options; // the product's ports and destination
    options.scanWindow = std::chrono::milliseconds(parser.value(QStringLiteral("window")).toInt());
    options.announceInterval =
        std::chrono::milliseconds(parser.value(QStringLiteral("interval")).toInt());
    UdpDiscovery discovery(options);

    QJsonArray local;
    for (const QString &a : UdpDiscovery::getLocalAddresses())
        local.append(a);
    printLine({{QStringLiteral("localAddresses"), local}});
    char go[16];
    if (!std::fgets(go, sizeof go, stdin))
        return 1;

    QCoro::waitFor(run(discovery, parser.value(QStringLiteral("name")),
                       parser.value(QStringLiteral("linger")).toInt()));
    return 0;
}
