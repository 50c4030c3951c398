#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>

namespace dovrek::devserver {

// Every setting of the server, from the command line. Times are in seconds
// unless the name says otherwise.
struct Options {
    quint16 port = 8443;
    // How the addresses the server hands out (files, pictures) name it: "127.0.0.1" or
    // "localhost". It listens on 127.0.0.1 either way.
    QString hostName = QStringLiteral("127.0.0.1");
    QString dataDir;
    QString assetsDir; // generated pictures; DIR/assets unless given
    int accessTtl = 300;
    int refreshTtl = 30 * 24 * 3600;
    int refreshGrace = 10;
    int signInTtl = 600;
    bool autoApprove = false;
    QString signInUser;    // id or e-mail of the user that automatic approval signs in
    int qpayPayDelay = 20; // 0: only the pay link (or the control interface) pays
    // The publishable key the card-payment emulation accepts. A key of this
    // server only: it opens nothing anywhere else.
    QString cardKey = QStringLiteral("pk_test_dovrek_devserver");
    QString clientVersion = QStringLiteral("1.0.0");
    bool clientForceUpdate = false;
    QString clientChangelog;
    QString clientInstallerPath; // empty: a test installer made for the offered version
    int botReplyDelayMs = 1500;
    bool control = false;
    QString installerPath;
    // Installers made this many MiB larger (by slug), and the pace in KiB/s
    // at which installers are served (0: as fast as it goes): a large, slow
    // download for runs that cut one off halfway.
    QHash<QString, int> largeInstallers;
    int installerRateKib = 0;
    QString seedDir; // empty: the seed built into the program
    int scale = 1;   // Seed::scaleUp's factor
    bool reset = false;
    int threads = 64;
    bool quiet = false;

    // Parses the arguments (argv[0] included). On --help or --version it
    // prints and exits 0; on a bad option it prints the reason and exits 2.
    static Options parse(const QStringList &arguments);
};

} // namespace dovrek::devserver
