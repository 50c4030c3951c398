#pragma once

#include <QObject>

class QMenu;
class QSystemTrayIcon;

namespace dovrek {

// The tray icon with its "Open"/"Quit" menu. Clicks are reported by name
// ("click", "double-click", "right-click") so the owner decides what they do.
class Tray : public QObject {
    Q_OBJECT
public:
    explicit Tray(QObject *parent = nullptr);
    ~Tray() override;

    // Creates the icon from the file (falling back to the built-in logo when the
    // file is missing or unreadable) and shows it. Returns false when the
    // desktop has no tray.
    bool init(const QString &iconPath);
    static bool isAvailable();
    void popUpContextMenu();
    QSystemTrayIcon *icon() const { return m_icon; }

Q_SIGNALS:
    void openRequested();
    void quitRequested();
    void event(const QString &name);

private:
    QSystemTrayIcon *m_icon = nullptr;
    QMenu *m_menu = nullptr;
};

} // namespace dovrek
