#include "Notifier.h"

#include <QSystemTrayIcon>
#include <QtGlobal>

#ifndef Q_OS_WIN
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#endif

namespace dovrek {

Notifier &Notifier::instance() {
    static Notifier notifier;
    return notifier;
}

void Notifier::setup(const QString &appName, ShortcutPolicy policy) {
    m_appName = appName;
    m_policy = policy;
}

void Notifier::setTrayIcon(QSystemTrayIcon *tray) {
    m_tray = tray;
}

void Notifier::show(const QString &identifier, const QString &title, const QString &body) {
#ifdef Q_OS_WIN
    // The tray shows one message at a time, each new one in place of the last: nothing to
    // replace by identifier.
    Q_UNUSED(identifier);
    if (m_tray)
        m_tray->showMessage(title, body, QSystemTrayIcon::Information);
#else
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        if (m_tray && QSystemTrayIcon::supportsMessages())
            m_tray->showMessage(title, body, QSystemTrayIcon::Information);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    // Notification servers read the body as markup; texts from the backend or
    // a peer (app names, failures, chat messages) must show as written.
    call << m_appName << m_ids.value(identifier, 0u) << QStringLiteral("dovrek") << title
         << body.toHtmlEscaped() << QStringList() << QVariantMap() << int(-1);
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, identifier](QDBusPendingCallWatcher *w) {
                QDBusPendingReply<uint> reply = *w;
                if (!reply.isError())
                    m_ids.insert(identifier, reply.value());
                w->deleteLater();
            });
#endif
}

} // namespace dovrek
