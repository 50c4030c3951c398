#pragma once

#include <QHash>
#include <QObject>
#include <QString>

class QSystemTrayIcon;

namespace dovrek {

// Desktop notifications: the freedesktop notification service on Linux; on
// Windows the tray icon's balloon, which the shell shows as a toast.
class Notifier : public QObject {
    Q_OBJECT
public:
    enum class ShortcutPolicy { Ignore, RequireCreate };

    static Notifier &instance();

    void setup(const QString &appName, ShortcutPolicy policy);
    // The tray icon used where the platform shows notifications through it.
    void setTrayIcon(QSystemTrayIcon *tray);
    // Shows a notification; a notification with the same identifier replaces
    // the earlier one where the platform supports it. Never blocks.
    void show(const QString &identifier, const QString &title, const QString &body);

    QString appName() const { return m_appName; }

private:
    QString m_appName = QStringLiteral("Dovrek");
    ShortcutPolicy m_policy = ShortcutPolicy::Ignore;
    QSystemTrayIcon *m_tray = nullptr;
    QHash<QString, uint> m_ids;
};

} // namespace dovrek
