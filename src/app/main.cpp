#include "Bootstrap.h"
#include "FirstFrame.h"
#include "ProcessMode.h"
#include "SceneGraphChoice.h"
#include "SingleInstance.h"
#include "TextureAtlas.h"
#include "app/QmlModules.h"
#include "core/config/Config.h"
#include "core/platform/AppInfo.h"
#include "core/platform/LaunchAtLogin.h"
#include "core/platform/LogFile.h"
#include "core/platform/Notifier.h"
#include "core/storage/KeychainStore.h"
#include "features/auth/AuthNotifier.h"
#include "shared/providers/ImageNetworkFactory.h"
#include "shared/theme/FallbackFace.h"

#include <QApplication>
#include <QFileInfo>
#include <QIcon>
#include <QLoggingCategory>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QTimer>

#include <memory>
#include <utility>

DOVREK_IMPORT_STORE_QML_MODULES()

using namespace dovrek;

namespace {

Q_LOGGING_CATEGORY(lcStartup, "dovrek.startup", QtWarningMsg)

constexpr std::chrono::milliseconds kRestoreWait{250};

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
    sizeTextureAtlas();
    QApplication app(argc, argv);
    QApplication::setApplicationName(AppInfo::name());
    QApplication::setApplicationVersion(AppInfo::version());
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/assets/images/logo.png")));
    // Before any text is laid out, so that the first frame is in the face the rest is in.
    const QString fallbackFace =
        installFallbackFace(QApplication::applicationDirPath() + QStringLiteral("/data/fonts"));

    const QString sceneGraph = prepareSceneGraph();
    const ProcessMode mode = ProcessMode::fromArguments(QApplication::arguments().mid(1));
    const Config &config = Config::instance();
    for (const QString &problem : config.problems)
        qWarning("Configuration: %s", qPrintable(problem));

    QQmlApplicationEngine engine;
    // The store's QML modules are linked in statically; images go through a
    // disk cache. The process-wide state is made by its cells on first use.
    engine.addImportPath(QStringLiteral("qrc:/"));
    ImageNetworkFactory imageNetwork;
    engine.setNetworkAccessManagerFactory(&imageNetwork);

    if (mode.kind == ProcessMode::Kind::ChatWindow) {
        // One conversation; nothing of main mode runs in this process.
        qCInfo(lcStartup, "scene graph: %s", qPrintable(sceneGraph));
        QQuickWindow *window = loadWindow(engine, QStringLiteral("ChatWindow.qml"),
                                          {{QStringLiteral("friendId"), mode.friendId},
                                           {QStringLiteral("friendName"), mode.friendName},
                                           {QStringLiteral("userId"), mode.userId}});
        if (!window)
            return 1;
        showAndFocus(window);
        // The saved sign-in is read back from the secure store once the
        // window is on screen; the conversation waits for it.
        afterFirstFrame(window, window, [] { authProvider(); });
        return QApplication::exec();
    }

    if (SingleInstance::ensure(config.instancePort, config.timings.instanceKnockTimeout) ==
        SingleInstance::Outcome::Knocked)
        return 0;
#ifdef Q_OS_WIN
    // Nothing shows a GUI program's log on Windows: the instance keeps it beside its database.
    startLogFile(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) +
                 QStringLiteral("/dovrek.log"));
#endif
    qCInfo(lcStartup, "scene graph: %s", qPrintable(sceneGraph));
    if (!fallbackFace.isEmpty())
        qCInfo(lcStartup, "Segoe UI is missing: texts in the bundled %s", qPrintable(fallbackFace));

    // The saved user is asked of the secure store first: its answer comes
    // while the window's QML loads.
    AuthNotifier *auth = authProvider();
    QQuickWindow *window = loadWindow(engine, QStringLiteral("Main.qml"),
                                      {{QStringLiteral("appVersion"), AppInfo::version()}});
    if (!window)
        return 1;
    // A saved user comes back from the secure store within milliseconds: the
    // window waits for that (at most kRestoreWait), so that its first frame
    // is the screen the user stays on, not a glimpse of the sign-in screen
    // before the shell. Where no sign-in was ever kept (no marker beside the
    // database) the store's answer can only be the sign-in screen, which is
    // drawn at once.
    if (auth->restoring() && QFileInfo::exists(KeychainStore::defaultMarkerPath())) {
        auto shown = std::make_shared<bool>(false);
        auto show = [window, shown] {
            if (!std::exchange(*shown, true))
                showAndFocus(window);
        };
        QObject::connect(auth, &AuthNotifier::restoreFinished, window, show,
                         Qt::SingleShotConnection);
        QTimer::singleShot(kRestoreWait, window, show);
    } else {
        showAndFocus(window);
    }

    // The window hides on close; the process lives on in the tray until "Quit".
    QApplication::setQuitOnLastWindowClosed(false);
    // The rest of the start does not show in the first frame, so it follows it.
    Bootstrap bootstrap(window);
    afterFirstFrame(window, &bootstrap, [window, &config, &bootstrap] {
        window->setProperty("started", true);
        if (config.launchAtLogin)
            LaunchAtLogin(AppInfo::name(), QApplication::applicationFilePath()).enable();
        Notifier::instance().setup(QStringLiteral("Dovrek"),
                                   Notifier::ShortcutPolicy::RequireCreate);
        bootstrap.initState();
    });
    return QApplication::exec();
}
