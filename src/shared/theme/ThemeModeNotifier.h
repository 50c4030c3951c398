#pragma once

#include <QCoroTask>
#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace dovrek {

class SecureStorage;

// The user's choice between the light and the dark look, stored under
// "theme_mode". Starts dark and reads the stored choice once at creation.
// QML reads the process-wide one as the singleton `ThemeMode`.
class ThemeModeNotifier : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(ThemeMode)
    QML_SINGLETON
    Q_PROPERTY(bool isDark READ isDark NOTIFY stateChanged)
public:
    enum class Mode { Light, Dark };
    Q_ENUM(Mode)

    static const QString kLight;
    static const QString kDark;

    explicit ThemeModeNotifier(SecureStorage *storage, QObject *parent = nullptr);

    static ThemeModeNotifier *create(QQmlEngine *, QJSEngine *);

    Mode state() const { return m_state; }
    bool isDark() const { return m_state == Mode::Dark; }

    // Switches between light and dark at once, then stores the choice.
    Q_INVOKABLE void toggle();
    // Reads the stored choice: "light" gives light, anything else dark. A
    // toggle made before the read completes wins over the stored value.
    QCoro::Task<> load();

    static Mode modeFromStored(const QString &stored);

signals:
    void stateChanged();

private:
    QCoro::Task<> save(QString value);
    void setState(Mode mode);

    SecureStorage *m_storage;
    Mode m_state = Mode::Dark;
    bool m_toggled = false;
};

// The process-wide theme mode cell.
ThemeModeNotifier *themeModeProvider();

} // namespace dovrek
