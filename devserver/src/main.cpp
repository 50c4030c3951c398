// dovrek-devserver: the development backend of the Dovrek client.
#include "Certificates.h"
#include "HttpServer.h"
#include "Options.h"
#include "Store.h"

#include <QGuiApplication>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <pthread.h>
#include <thread>

using namespace dovrek::devserver;

int main(int argc, char **argv) {
    // Pictures are drawn without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("dovrek-devserver"));
    QCoreApplication::setApplicationVersion(QStringLiteral(DOVREK_VERSION));
    const Options options = Options::parse(QCoreApplication::arguments());

    // SIGINT and SIGTERM are taken by one thread that stops the server; every
    // other thread (the workers included) inherits the blocked mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    try {
        Store store(options);
        store.initialise();
        const TlsFiles tls = Certificates::ensure(options.dataDir);
        HttpServer server(store, tls);
        const int port = server.bind(options.port);
        if (port <= 0) {
            std::fprintf(stderr, "dovrek-devserver: cannot listen on 127.0.0.1:%d (in use?)\n",
                         int(options.port));
            return 1;
        }
        store.setBaseUrl(QStringLiteral("https://%1:%2").arg(options.hostName).arg(port));

        // A signal may come before the server has started listening, when a
        // stop would be lost: it is repeated until listening has ended.
        std::atomic<bool> listening{true};
        std::thread stopper([&server, &listening, stopSignals] {
            int signal = 0;
            sigwait(&stopSignals, &signal);
            while (listening) {
                server.stop();
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        });
        std::fprintf(stderr, "Dovrek development backend on https://127.0.0.1:%d (data: %s)%s\n",
                     port, qPrintable(options.dataDir),
                     options.control ? ", control interface on" : "");
        std::printf("port=%d\nca=%s\n", port, qPrintable(tls.caCert));
        std::fflush(stdout);
        const bool ok = server.listen();
        listening = false;
        // Wakes the signal thread if no signal came.
        pthread_kill(stopper.native_handle(), SIGTERM);
        stopper.join();
        auto lock = store.lock();
        store.save();
        return ok ? 0 : 1;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "dovrek-devserver: %s\n", e.what());
        return 1;
    }
}
