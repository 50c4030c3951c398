#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <QCoroTask>

#include "core/async/InFlight.h"
#include "features/update/UpdateInfo.h"

class QQuickWindow;

namespace dovrek {

class Tray;

// Root of main mode: owns the tray icon and its menu, hides the window instead
// of closing it, brings the window forward when a second start knocks on the
// instance port, and schedules the update checks (2 s after start, then every
// 30 minutes).
class Bootstrap : public QObject {
    Q_OBJECT
public:
    explicit Bootstrap(QQuickWindow *window, QObject *parent = nullptr);
    ~Bootstrap() override;

    void initState();
    void dispose();

    void showAndFocus();
    void onWindowClose();

    // Offers the update to the user in the window's one update dialog
    // (UpdateOffers); another offer while it is open updates that dialog.
    void showUpdateDialog(const UpdateInfo &info);

    // Where the tray icon file lives: <exe dir>/data/app_assets/assets/icons/tray_icon.ico
    static QString trayIconPath();

Q_SIGNALS:
    void updateDialogRequested(const dovrek::UpdateInfo &info);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void initTray();
    // Desktop notifications for installs that end while the window is
    // hidden or not focused.
    void watchInstalls();
    bool windowInBackground() const;
    void notifyInBackground(const QString &title, const QString &body);
    QCoro::Task<> runStartupChecks();
    QCoro::Task<> checkUpdate();

    QPointer<QQuickWindow> m_window;
    Tray *m_tray = nullptr;
    QTimer m_updateTimer;
    InFlight m_updateChecks;
};

} // namespace dovrek
