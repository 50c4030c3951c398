#pragma once

#include <QCoroTask>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <functional>

class QQmlEngine;
class QJSEngine;

namespace dovrek {

// The installed-app update check of the process (QML singleton
// `AppUpdates`): run with every check of the client's own version (at start,
// then every 30 minutes) and from the updates screen's refresh. Never two
// checks at once: a request while one runs is served by that one.
class AppUpdateChecks : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(AppUpdates)
    QML_SINGLETON
    Q_PROPERTY(bool checking READ checking NOTIFY checkingChanged)

public:
    // One check of every installed application (AppUpdateService by
    // default); `first` is true for the first check of the process, which
    // announces every update found, later ones only new ones.
    using Check = std::function<QCoro::Task<>(bool first)>;

    explicit AppUpdateChecks(Check check, QObject *parent = nullptr);

    static AppUpdateChecks *create(QQmlEngine *, QJSEngine *);

    bool checking() const { return m_checking; }
    // How many checks have run to their end (tests).
    int completed() const { return m_completed; }

    // Completes when the check ends: the one started here, or the one
    // already running. Never fails.
    QCoro::Task<> checkInstalledApps();
    Q_INVOKABLE void check();

Q_SIGNALS:
    void checkingChanged();

private:
    Check m_check;
    bool m_checking = false;
    int m_completed = 0;
};

// The process-wide one, over the process's HTTP client and database.
AppUpdateChecks *appUpdateChecksProvider();

} // namespace dovrek
