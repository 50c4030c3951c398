#include "Bootstrap.h"
#include "ProcessMode.h"
#include "SingleInstance.h"
#include "core/config/Config.h"
#include "core/platform/AppInfo.h"
#include "core/platform/LaunchAtLogin.h"
#include "core/platform/Notifier.h"

#include <QApplication>
#include <QIcon>
#include <QQmlApplicationEngine>
#include <QQuickWindow>

using namespace dovrek;

namespace {

QQuickWindow *loadWindow(QQmlApplicationEngine &engine, const QString &file,
                         const QVariantMap &properties) {
    engine.setInitialProperties(properties);
    engine.load(QUrl(QStringLiteral("qrc:/Dovrek/qml/") + file));
    if (engine.rootObjects().isEmpty())
        return nullptr;
    return qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
}

void showAndFocus(QQuickWindow *window) {
    window->show();
    window->raise();
    window->requestActivate();
}

} // namespace

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(AppInfo::name());
    QApplication::setApplicationVersion(AppInfo::version());
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/assets/images/logo.png")));

    const ProcessMode mode = ProcessMode::fromArguments(QApplication::arguments().mid(1));
    const Config &config = Config::instance();
    for (const QString &problem : config.problems)
        qWarning("Configuration: %s", qPrintable(problem));

    QQmlApplicationEngine engine;

    if (mode.kind == ProcessMode::Kind::ChatWindow) {
        // One conversation; nothing of main mode runs in this process.
        QQuickWindow *window = loadWindow(engine, QStringLiteral("ChatWindow.qml"),
                                          {{QStringLiteral("friendId"), mode.friendId},
                                           {QStringLiteral("friendName"), mode.friendName}});
        if (!window)
            return 1;
        showAndFocus(window);
        return QApplication::exec();
    }

    if (!SingleInstance::ensure(config.instancePort, config.timings.instanceKnockTimeout))
        return 0;

    QQuickWindow *window = loadWindow(engine, QStringLiteral("Main.qml"),
                                      {{QStringLiteral("appVersion"), AppInfo::version()}});
    if (!window)
        return 1;
    showAndFocus(window);

    if (config.launchAtLogin)
        LaunchAtLogin(AppInfo::name(), QApplication::applicationFilePath()).enable();
    Notifier::instance().setup(QStringLiteral("Dovrek"), Notifier::ShortcutPolicy::RequireCreate);

    // The window hides on close; the process lives on in the tray until "Quit".
    QApplication::setQuitOnLastWindowClosed(false);
    Bootstrap bootstrap(window);
    bootstrap.initState();
    return QApplication::exec();
}
