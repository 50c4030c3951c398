/*
 * Turns the command line into a checked Options value, or ends the process. A default-constructed
 * Options supplies the fallbacks, the parser gets a table of known options, and the values are
 * then read one by one into the result. Numbers go through intValue, which checks their range, and
 * a bad value ends in fail, so a caller that gets a result back needs no error path. The
 * application object must exist before parse() runs, because the default installer path is taken
 * from the program's folder.
 */
#include "Options.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
#include <cstdio>
#include <cstdlib>

namespace dovrek::devserver {

namespace {

// Being noreturn, it lets callers go on after a failed check without a return or an else branch.
[[noreturn]] void fail(const QString &message) {
    std::fprintf(stderr, "dovrek-devserver: %s\nTry --help.\n", qPrintable(message));
    std::exit(2);
}

// Gives the fallback, without checking its range, when the option is absent. Otherwise the whole
// text must be a number within min and max, both included: for --port, "8k" fails to convert and
// "70000" converts but exceeds 65535, and both end the process. If the option is repeated, the
// last value counts.
int intValue(const QCommandLineParser &parser, const QString &name, int min, int max,
             int fallback) {
    if (!parser.isSet(name))
        return fallback;
    bool ok = false;
    const int value = parser.value(name).toInt(&ok);
    if (!ok || value < min || value > max)
        fail(QStringLiteral("--%1 must be a whole number from %2 to %3")
                 .arg(name)
                 .arg(min)
                 .arg(max));
    return value;
}

} // namespace

Options Options::parse(const QStringList &arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Development backend of the Dovrek client: the store's backend contract "
                       "over HTTPS on 127.0.0.1,\n"
                       "with a seeded catalogue, sign-in, licences, QPay and card payments, "
                       "friends and messages.\n"
                       "When ready it prints \"port=N\" and \"ca=PATH\" on standard output."));
    parser.addHelpOption();
    parser.addVersionOption();
    // Holds the built-in defaults used as fallbacks below. The help texts repeat these defaults in
    // words, so a changed default in Options needs its help text changed as well.
    const Options d;
    // An entry with a third string takes a value; one without is a plain switch. The names are
    // spelled again where the values are read, and the two spellings must match, since the parser
    // treats an undefined name as not set.
    parser.addOptions({
        {QStringLiteral("port"),
         QStringLiteral("Port on 127.0.0.1 (0 picks a free one). Default 8443."),
         QStringLiteral("N")},
        {QStringLiteral("data-dir"),
         QStringLiteral("Folder for state, certificates and generated files. Default: the user's "
                        "data folder, dovrek-devserver."),
         QStringLiteral("DIR")},
        {QStringLiteral("assets-dir"),
         QStringLiteral("Folder for the generated pictures, which may be shared by several "
                        "servers. Default: DIR/assets."),
         QStringLiteral("DIR")},
        {QStringLiteral("access-ttl"),
         QStringLiteral("Lifetime of access tokens in seconds. Default 300."), QStringLiteral("S")},
        {QStringLiteral("refresh-ttl"),
         QStringLiteral("Lifetime of refresh tokens in seconds. Default 30 days."),
         QStringLiteral("S")},
        {QStringLiteral("refresh-grace"),
         QStringLiteral("Seconds during which a just-rotated refresh token still yields the same "
                        "new pair. Default 10."),
         QStringLiteral("S")},
        {QStringLiteral("sign-in-ttl"),
         QStringLiteral("Seconds a sign-in session waits for approval. Default 600."),
         QStringLiteral("S")},
        {QStringLiteral("auto-approve"),
         QStringLiteral("Approve every sign-in at once (tests, headless runs).")},
        {QStringLiteral("sign-in-user"),
         QStringLiteral("Id or e-mail of the user that --auto-approve signs in. Default: the first "
                        "seed user."),
         QStringLiteral("USER")},
        {QStringLiteral("qpay-pay-delay"),
         QStringLiteral("Seconds after which a QPay invoice counts as paid by itself; 0 turns this "
                        "off. Default 20."),
         QStringLiteral("S")},
        {QStringLiteral("card-key"),
         QStringLiteral("Publishable key the card-payment emulation accepts. Default "
                        "pk_test_dovrek_devserver."),
         QStringLiteral("KEY")},
        {QStringLiteral("client-version"),
         QStringLiteral("Client version that /client/version offers. Default 1.0.0."),
         QStringLiteral("V")},
        {QStringLiteral("client-force-update"),
         QStringLiteral("Mark the offered client version as a forced update.")},
        {QStringLiteral("client-changelog"),
         QStringLiteral("Changelog text of the offered client version."), QStringLiteral("TEXT")},
        {QStringLiteral("host-name"),
         QStringLiteral("Name the server by NAME (127.0.0.1 or localhost) in the addresses it "
                        "hands out. Default 127.0.0.1."),
         QStringLiteral("NAME")},
        {QStringLiteral("client-installer"),
         QStringLiteral("Serve FILE as the offered client version's installer (a real build of the "
                        "client). Default: a test installer made for that version."),
         QStringLiteral("FILE")},
        {QStringLiteral("bot-reply-delay"),
         QStringLiteral("Milliseconds before the chat bot answers. Default 1500."),
         QStringLiteral("MS")},
        {QStringLiteral("control"),
         QStringLiteral("Enable the /control interface for tests (loopback callers only).")},
        {QStringLiteral("installer"),
         QStringLiteral("The test installer program to serve. Default: dovrek-test-installer "
                        "beside this program."),
         QStringLiteral("PATH")},
        {QStringLiteral("large-installer"),
         QStringLiteral("Make the installer of the app SLUG MB MiB larger (repeatable)."),
         QStringLiteral("SLUG=MB")},
        {QStringLiteral("installer-rate"),
         QStringLiteral(
             "Serve app installers at most this many KiB per second. Default: no limit."),
         QStringLiteral("KIB")},
        {QStringLiteral("seed-dir"),
         QStringLiteral("Read apps.json and people.json from DIR instead of the built-in seed."),
         QStringLiteral("DIR")},
        {QStringLiteral("scale"),
         QStringLiteral("Grow the seed to a real account's size: at least 10 x N apps, 2 x N "
                        "friends, N requests and a 20 x N message conversation (1 to 1000). "
                        "Default 1: the seed as it is."),
         QStringLiteral("N")},
        {QStringLiteral("reset"),
         QStringLiteral("Forget the saved state and start again from the seed.")},
        {QStringLiteral("threads"),
         QStringLiteral("Worker threads (each serves one connection at a time). Default 64."),
         QStringLiteral("N")},
        {QStringLiteral("quiet"), QStringLiteral("Do not log requests on standard error.")},
    });
    // parse() just reports errors and leaves help and version to the caller, unlike process(), so
    // both are handled here. An unknown option fails even when --help is also given.
    if (!parser.parse(arguments))
        fail(parser.errorText());
    // Comes before the values are checked, so "--help --port x" still prints the help.
    if (parser.isSet(QStringLiteral("help"))) {
        std::fputs(qPrintable(parser.helpText()), stdout);
        std::exit(0);
    }
    if (parser.isSet(QStringLiteral("version"))) {
        std::printf("%s %s\n", qPrintable(QCoreApplication::applicationName()),
                    qPrintable(QCoreApplication::applicationVersion()));
        std::exit(0);
    }
    if (!parser.positionalArguments().isEmpty())
        fail(QStringLiteral("unexpected argument: %1").arg(parser.positionalArguments().first()));

    Options o;
    // The range check keeps the value within 16 bits, so the cast loses nothing.
    o.port = quint16(intValue(parser, QStringLiteral("port"), 0, 65535, d.port));
    // Collects every use of the option. "editor=512" stores 512 under "editor", and a slug given
    // twice keeps the later size.
    for (const QString &item : parser.values(QStringLiteral("large-installer"))) {
        const qsizetype eq = item.indexOf(QLatin1Char('='));
        bool ok = false;
        // eq > 0 demands a slug before the sign. For "=5" (eq is 0) and "editor" (eq is -1) the
        // conversion is skipped, ok stays false and the next check refuses the item.
        const int mib = eq > 0 ? item.mid(eq + 1).toInt(&ok) : 0;
        if (!ok || mib < 1 || mib > 4096)
            fail(QStringLiteral("--large-installer takes SLUG=MB with MB from 1 to 4096"));
        o.largeInstallers.insert(item.left(eq), mib);
    }
    // The upper bound is 1,048,576 KiB per second, which is 1 GiB per second.
    o.installerRateKib =
        intValue(parser, QStringLiteral("installer-rate"), 0, 1 << 20, d.installerRateKib);
    o.dataDir = parser.isSet(QStringLiteral("data-dir"))
                    ? parser.value(QStringLiteral("data-dir"))
                    : QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                          QStringLiteral("/dovrek-devserver");
    // Has to come before the path is made absolute: QDir takes an empty path as the current
    // folder, so "--data-dir=" would otherwise quietly use the working directory.
    if (o.dataDir.isEmpty())
        fail(QStringLiteral("--data-dir must not be empty"));
    o.dataDir = QDir(o.dataDir).absolutePath();
    // The default builds on dataDir, which must already be absolute at this point.
    o.assetsDir =
        QDir(parser.isSet(QStringLiteral("assets-dir")) ? parser.value(QStringLiteral("assets-dir"))
                                                        : o.dataDir + QStringLiteral("/assets"))
            .absolutePath();
    // A leap year, 31,622,400 seconds. Ten of them, the limit for refresh tokens, make 316,224,000
    // and still fit an int.
    constexpr int kYear = 366 * 24 * 3600;
    o.accessTtl = intValue(parser, QStringLiteral("access-ttl"), 1, kYear, d.accessTtl);
    o.refreshTtl = intValue(parser, QStringLiteral("refresh-ttl"), 1, 10 * kYear, d.refreshTtl);
    o.refreshGrace = intValue(parser, QStringLiteral("refresh-grace"), 0, 3600, d.refreshGrace);
    o.signInTtl = intValue(parser, QStringLiteral("sign-in-ttl"), 1, kYear, d.signInTtl);
    o.autoApprove = parser.isSet(QStringLiteral("auto-approve"));
    // Without the option value() gives an empty string, which is also this field's default, so no
    // isSet check is needed.
    o.signInUser = parser.value(QStringLiteral("sign-in-user"));
    o.qpayPayDelay = intValue(parser, QStringLiteral("qpay-pay-delay"), 0, kYear, d.qpayPayDelay);
    // Read only when set, because the empty string from an absent option would wipe out the
    // default key.
    if (parser.isSet(QStringLiteral("card-key")))
        o.cardKey = parser.value(QStringLiteral("card-key"));
    // Blanks alone count as empty, but the key is stored as given, untrimmed.
    if (o.cardKey.trimmed().isEmpty())
        fail(QStringLiteral("--card-key must not be empty"));
    if (parser.isSet(QStringLiteral("client-version")))
        o.clientVersion = parser.value(QStringLiteral("client-version"));
    if (o.clientVersion.trimmed().isEmpty())
        fail(QStringLiteral("--client-version must not be empty"));
    o.clientForceUpdate = parser.isSet(QStringLiteral("client-force-update"));
    o.clientChangelog = parser.value(QStringLiteral("client-changelog"));
    o.clientInstallerPath = parser.value(QStringLiteral("client-installer"));
    if (parser.isSet(QStringLiteral("host-name")))
        o.hostName = parser.value(QStringLiteral("host-name"));
    // An exact, case-sensitive comparison: "LOCALHOST" is refused.
    if (o.hostName != QLatin1String("127.0.0.1") && o.hostName != QLatin1String("localhost"))
        fail(QStringLiteral("--host-name must be 127.0.0.1 or localhost"));
    // The limit is one hour in milliseconds.
    o.botReplyDelayMs =
        intValue(parser, QStringLiteral("bot-reply-delay"), 0, 3'600'000, d.botReplyDelayMs);
    o.control = parser.isSet(QStringLiteral("control"));
    // The path is not tested here; a missing program shows up when Installers reads it.
    o.installerPath =
        parser.isSet(QStringLiteral("installer"))
            ? parser.value(QStringLiteral("installer"))
            : QCoreApplication::applicationDirPath() + QStringLiteral("/dovrek-test-installer");
    o.seedDir = parser.value(QStringLiteral("seed-dir"));
    // At the top of the range, 1000 asks for 10,000 apps and a conversation of 20,000 messages.
    o.scale = intValue(parser, QStringLiteral("scale"), 1, 1000, d.scale);
    o.reset = parser.isSet(QStringLiteral("reset"));
    o.threads = intValue(parser, QStringLiteral("threads"), 2, 1024, d.threads);
    o.quiet = parser.isSet(QStringLiteral("quiet"));
    return o;
}

} // namespace dovrek::devserver
