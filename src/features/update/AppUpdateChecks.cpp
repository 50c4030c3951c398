#include "AppUpdateChecks.h"

#include "core/async/Detach.h"
#include "core/config/Config.h"
#include "features/auth/ApiClientProvider.h"
#include "features/update/AppUpdateService.h"
#include "shared/providers/CoreProviders.h"
#include "shared/providers/ProcessCell.h"

#include <QCoreApplication>
#include <QCoroTimer>
#include <QPointer>

#include <chrono>
#include <memory>

namespace dovrek {

namespace {
// How often a request made during a check looks whether it has ended.
constexpr auto kJoinPoll = std::chrono::milliseconds(100);
} // namespace

AppUpdateChecks::AppUpdateChecks(Check check, QObject *parent)
    : QObject(parent)
    , m_check(std::move(check)) {}

AppUpdateChecks *AppUpdateChecks::create(QQmlEngine *, QJSEngine *) {
    return exposeToQml(appUpdateChecksProvider());
}

AppUpdateChecks *appUpdateChecksProvider() {
    return ProcessCell<AppUpdateChecks>::read([] {
        // One service for the process: it keeps the records it fetched lately.
        auto service = std::make_shared<QPointer<AppUpdateService>>();
        return new AppUpdateChecks(
            [service](bool first) {
                if (!*service) {
                    *service = new AppUpdateService(apiClientProvider(), appDatabaseProvider(), {},
                                                    QCoreApplication::instance());
                    (*service)->setRecordReuse(Config::instance().timings.appRecordReuse);
                }
                return (*service)->checkInstalledApps(first);
            },
            QCoreApplication::instance());
    });
}

QCoro::Task<> AppUpdateChecks::checkInstalledApps() {
    QPointer<AppUpdateChecks> self(this);
    if (m_checking) {
        // Served by the running check: wait for its end.
        const int running = m_completed;
        while (self && self->m_completed == running)
            co_await QCoro::sleepFor(kJoinPoll);
        co_return;
    }
    m_checking = true;
    emit checkingChanged();
    const Check check = m_check;
    try {
        co_await check(m_completed == 0);
    } catch (...) {
        // A check absorbs its own failures; nothing else is expected here.
    }
    if (!self)
        co_return;
    m_checking = false;
    ++m_completed;
    emit checkingChanged();
}

void AppUpdateChecks::check() {
    detach(checkInstalledApps(), "app update check");
}

} // namespace dovrek
