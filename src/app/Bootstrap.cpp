#include "Bootstrap.h"

#include "SingleInstance.h"
#include "core/async/Detach.h"
#include "core/config/Config.h"
#include "core/platform/Notifier.h"
#include "core/platform/Paths.h"
#include "core/platform/Tray.h"
#include "features/auth/ApiClientProvider.h"
#include "features/auth/AuthNotifier.h"
#include "features/downloads/DownloadNotifier.h"
#include "features/downloads/DownloadProviders.h"
#include "features/library/KeptDownloads.h"
#include "features/update/AppUpdateChecks.h"
#include "features/update/SelfUpdateController.h"
#include "features/update/SelfUpdateService.h"
#include "shared/providers/CoreProviders.h"
#include "shared/providers/StoreConnection.h"
#include "shared/providers/WindowManager.h"

#include <QCloseEvent>
#include <QCoroTimer>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUuid>

#include <cstdlib>

namespace dovrek {

Bootstrap::Bootstrap(QQuickWindow *window, QObject *parent)
    : QObject(parent)
    , m_window(window) {}

Bootstrap::~Bootstrap() {
    dispose();
}

QString Bootstrap::trayIconPath() {
    return Paths::join({Paths::executableDir(), QStringLiteral("data"),
                        QStringLiteral("app_assets"), QStringLiteral("assets"),
                        QStringLiteral("icons"), QStringLiteral("tray_icon.ico")});
}

void Bootstrap::initState() {
    if (m_window)
        m_window->installEventFilter(this);

    initTray();
    detach(runStartupChecks(), "startup checks");
    watchInstalls();

    const auto &timings = Config::instance().timings;
    m_updateTimer.setInterval(timings.selfUpdateInterval);
    // A check still waiting for the backend, or the backend's back-off, makes
    // the tick skip.
    connect(&m_updateTimer, &QTimer::timeout, this, [this] {
        if (!m_updateChecks.busy() && storeConnectionProvider()->admitBackground())
            detach(checkUpdate(), "update check");
    });
    m_updateTimer.start();

    if (QTcpServer *server = SingleInstance::server()) {
        auto answerKnocks = [this, server] {
            while (QTcpSocket *knock = server->nextPendingConnection()) {
                knock->abort();
                knock->deleteLater();
                showAndFocus();
            }
        };
        connect(server, &QTcpServer::newConnection, this, answerKnocks);
        // A second start may have knocked while the first frame was drawn.
        answerKnocks();
    }
}

void Bootstrap::dispose() {
    m_updateTimer.stop();
    if (m_window)
        m_window->removeEventFilter(this);
}

void Bootstrap::initTray() {
    m_tray = new Tray(this);
    const bool available = m_tray->init(trayIconPath());
    // A missing tray changes only this log line; the icon is still passed to the notifier and the
    // signals are still connected.
    if (!available)
        qInfo("No system tray on this desktop: closing the window minimises it instead");
    Notifier::instance().setTrayIcon(m_tray->icon());
    connect(m_tray, &Tray::openRequested, this, &Bootstrap::showAndFocus);
    // "Quit" ends the process at once, also during a download or a dialog.
    connect(m_tray, &Tray::quitRequested, this, [] { std::_Exit(0); });
    // Clicks arrive as names. Single and double clicks both open the window, a right click opens
    // the menu, and other names are ignored.
    connect(m_tray, &Tray::event, this, [this](const QString &name) {
        if (name == QLatin1String("click") || name == QLatin1String("double-click"))
            showAndFocus();
        else if (name == QLatin1String("right-click"))
            m_tray->popUpContextMenu();
    });
}

QCoro::Task<> Bootstrap::runStartupChecks() {
    QPointer self(this);
    co_await QCoro::sleepFor(Config::instance().timings.startupCheckDelay);
    if (!self)
        co_return;
    downloadManagerProvider(); // created now rather than on first use
    // Drops records and folders of downloads cut off over a day ago, and
    // readies the library's offer to continue the others.
    keptDownloadsProvider()->reload();
    co_await checkUpdate();
}

// Reports the end of an install through desktop notifications. The handlers pass on every outcome
// except a cancelled one, and notifyInBackground decides whether it is shown.
void Bootstrap::watchInstalls() {
    DownloadNotifier *downloads = downloadNotifierProvider();
    connect(downloads, &DownloadNotifier::installFinished, this,
            [this](const QString &, const QString &appName) {
                notifyInBackground(appName + QStringLiteral(" суулгагдлаа"), QString());
            });
    connect(downloads, &DownloadNotifier::installFailed, this,
            [this](const QString &, const QString &appName, const QString &kindName,
                   const QString &message) {
                // Calling an install off is the user's own doing.
                if (kindName != QLatin1String("Cancelled"))
                    notifyInBackground(appName, message);
            });
}

// A window that is visible but lacks the focus also counts as background, for example one standing
// beside the program in use. So does having no window.
bool Bootstrap::windowInBackground() const {
    return !m_window || !m_window->isVisible() || !m_window->isActive();
}

void Bootstrap::notifyInBackground(const QString &title, const QString &body) {
    // In front of the user the screens show the outcome themselves.
    if (!windowInBackground())
        return;
    // A fresh random id for each notification, so two installs that end together do not share one.
    Notifier::instance().show(QUuid::createUuid().toString(QUuid::WithoutBraces), title, body);
}

QCoro::Task<> Bootstrap::checkUpdate() {
    QPointer self(this);
    const InFlight::Turn turn = m_updateChecks.begin();
    SelfUpdateService service(apiClientProvider());
    const std::optional<UpdateInfo> info = co_await service.checkForUpdate();
    if (!self)
        co_return;
    if (info)
        showUpdateDialog(*info);
    // A signed-out client still learns of client updates; the installed
    // apps are checked against the store, with every check of the client,
    // for a signed-in user only.
    if (authProvider()->signedIn())
        co_await appUpdateChecksProvider()->checkInstalledApps();
}

void Bootstrap::showUpdateDialog(const UpdateInfo &info) {
    // Handed over before the signal is emitted, so a directly connected slot runs after present
    // has returned.
    updateOffersProvider()->present(info);
    emit updateDialogRequested(info);
}

void Bootstrap::showAndFocus() {
    if (!m_window)
        return;
    // Each call covers another state: showNormal restores a minimised window, show reveals a
    // hidden one, raise lifts a covered one, and requestActivate asks for the focus.
    if (m_window->visibility() == QWindow::Minimized)
        m_window->showNormal();
    m_window->show();
    m_window->raise();
    m_window->requestActivate();
}

void Bootstrap::onWindowClose() {
    if (!m_window)
        return;
    WindowManager::closeToBackground(m_window);
}

bool Bootstrap::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_window && event->type() == QEvent::Close) {
        // Both steps are needed. A close event counts as accepted unless ignored, which would let
        // the window close, and returning true keeps the event from reaching the window's own
        // handler.
        event->ignore();
        onWindowClose();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace dovrek
