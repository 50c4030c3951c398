/*
 * Shows a tray icon with a menu and turns what the user does there into signals. init() creates
 * both objects, and their pointers are null until it runs. Menu choices go out as their own
 * signals, while icon clicks share event() and differ by name.
 */
#include "Tray.h"

#include <QCursor>
#include <QFile>
#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>

namespace dovrek {

Tray::Tray(QObject *parent)
    : QObject(parent) {}

Tray::~Tray() {
    // The menu has no parent and setContextMenu() does not take ownership, so it is deleted here;
    // the icon goes as a child of this object.
    delete m_menu;
}

bool Tray::isAvailable() {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

bool Tray::init(const QString &iconPath) {
    QIcon icon(iconPath);
    // QIcon reports no error for a file it cannot decode; the sign is an icon without sizes.
    if (!QFile::exists(iconPath) || icon.availableSizes().isEmpty())
        icon = QIcon(QStringLiteral(":/assets/images/logo.png"));
    m_icon = new QSystemTrayIcon(icon, this);

    m_menu = new QMenu;
    m_menu->addAction(QStringLiteral("Open"), this, &Tray::openRequested);
    m_menu->addAction(QStringLiteral("Quit"), this, &Tray::quitRequested);
    m_icon->setContextMenu(m_menu);

    connect(m_icon, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                switch (reason) {
                case QSystemTrayIcon::Trigger:
                    Q_EMIT event(QStringLiteral("click"));
                    break;
                case QSystemTrayIcon::DoubleClick:
                    Q_EMIT event(QStringLiteral("double-click"));
                    break;
                case QSystemTrayIcon::Context:
                    Q_EMIT event(QStringLiteral("right-click"));
                    break;
                default:
                    break;
                }
            });
    m_icon->show();
    // The icon is shown even when this is false; Qt places it if a tray appears later.
    return isAvailable();
}

void Tray::popUpContextMenu() {
    if (m_menu && !m_menu->isVisible())
        m_menu->popup(QCursor::pos());
}

} // namespace dovrek
