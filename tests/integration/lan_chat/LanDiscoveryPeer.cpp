// Test helper: announces under a name, scans once and prints what it found as
// JSON lines ({"localAddresses":[...]} first, then one {"name","address","port"}
// per peer), keeps announcing for a while so that slower peers hear it, exits.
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
    QJsonArray local;
    for (const QString &a : discovery.localAddresses())
        local.append(a);
    printLine({{QStringLiteral("localAddresses"), local}});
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
    QCoro::waitFor(run(discovery, parser.value(QStringLiteral("name")),
                       parser.value(QStringLiteral("linger")).toInt()));
    return 0;
}
