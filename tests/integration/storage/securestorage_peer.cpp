// A second process on the same secure store: reads or writes entries through
// SecureStorage and reports on stdout, or prints the error kind and message on
// stderr and exits with 2.
#include "core/config/Error.h"
#include "core/storage/SecureStorage.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <cstdio>

using namespace dovrek;

namespace {

// A missing entry becomes JSON null while a stored empty string stays "", so whoever reads the
// output can tell the two apart.
QJsonValue orNull(const std::optional<QString> &v) {
    return v ? QJsonValue(*v) : QJsonValue();
}

QCoro::Task<int> runCommand(const QStringList &args) {
    SecureStorage storage;
    try {
        // args[0] is the program name, so the command sits at index 1. value() gives an empty
        // string when there is none, which matches neither command and ends in the usage line and
        // exit code 1.
        if (args.value(1) == QLatin1String("read")) {
            QJsonObject out;
            out[QStringLiteral("access")] = orNull(co_await storage.getAccessToken());
            out[QStringLiteral("refresh")] = orNull(co_await storage.getRefreshToken());
            out[QStringLiteral("nickname")] = orNull(co_await storage.getNickname());
            out[QStringLiteral("user")] =
                QJsonObject::fromVariantMap((co_await storage.getUser()).toVariantMap());
            std::fputs(QJsonDocument(out).toJson(QJsonDocument::Compact).constData(), stdout);
            co_return 0;
        }
        if (args.value(1) == QLatin1String("write") && args.size() == 4) {
            co_await storage.saveTokens(args[2], args[3]);
            co_await storage.saveNickname(QStringLiteral("from-peer"));
            co_return 0;
        }
        std::fputs("usage: securestorage_peer read | write ACCESS REFRESH\n", stderr);
        co_return 1;
    } catch (const Error &e) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(e.kindName()), e.what());
        co_return 2;
    }
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    // The zero timer holds the command back until exec() is running. QCoreApplication::exit() has
    // no effect before the event loop starts, so a command that finished at once would otherwise
    // leave the process waiting forever.
    QTimer::singleShot(0, &app, [&app] {
        runCommand(app.arguments()).then([](int code) { QCoreApplication::exit(code); });
    });
    return app.exec();
}
