/*
 * Drives the client's own update for QML: checking or applying starts a detached coroutine that
 * makes a service for that one run, awaits it and copies the outcome into the fields behind the
 * properties. The busy flags are set before the coroutine first suspends. After an await a
 * QPointer is tested before members are touched, as the controller may have been destroyed
 * meanwhile. A separate process-wide object keeps the offer for the dialog, where a forced offer
 * stays forced until it is dismissed.
 */
#include "SelfUpdateController.h"

#include "core/async/Detach.h"
#include "core/config/Error.h"
#include "core/platform/AppInfo.h"
#include "features/auth/ApiClientProvider.h"
#include "features/update/SelfUpdateService.h"
#include "shared/providers/ProcessCell.h"

#include <QCoreApplication>

namespace dovrek {

namespace {

// Built on first use and shared by all controllers; while it is empty, makeService() falls back to
// the real service.
SelfUpdateController::ServiceFactory &serviceFactory() {
    static SelfUpdateController::ServiceFactory factory;
    return factory;
}

} // namespace

SelfUpdateController::SelfUpdateController(QObject *parent)
    : QObject(parent) {}

void SelfUpdateController::setServiceFactory(ServiceFactory factory) {
    serviceFactory() = std::move(factory);
}

SelfUpdateService *SelfUpdateController::makeService() {
    if (serviceFactory())
        return serviceFactory()(this);
    return new SelfUpdateService(apiClientProvider(), {}, this);
}

// Even an empty record given here counts as an offer, so hasUpdate turns true.
void SelfUpdateController::setInfo(const UpdateInfo &info) {
    m_info = info;
    emit changed();
}

void SelfUpdateController::check() {
    if (m_checking || m_updating)
        return;
    detach(runCheck(), "client update check");
}

QCoro::Task<> SelfUpdateController::runCheck() {
    QPointer<SelfUpdateController> self(this);
    m_checking = true;
    emit changed();
    SelfUpdateService *service = makeService();
    const QString own = AppInfo::version();
    // checkForUpdate never fails: a failure reads as no update.
    const std::optional<UpdateInfo> info = co_await service->checkForUpdate();
    // The default service is a child of the controller and went with it, so it must not be touched
    // here.
    if (!self)
        co_return;
    service->deleteLater();
    m_currentVersion = own;
    m_info = info;
    m_checking = false;
    emit changed();
}

void SelfUpdateController::apply() {
    if (!m_info || m_updating)
        return;
    detach(runApply(), "client update");
}

QCoro::Task<> SelfUpdateController::runApply() {
    QPointer<SelfUpdateController> self(this);
    m_updating = true;
    m_progress = 0;
    m_status = QStringLiteral("Starting...");
    emit changed();
    SelfUpdateService *service = makeService();
    // A copy, since setInfo() or a check still under way may replace the offer while the download
    // runs.
    const UpdateInfo info = *m_info;
    // A local, not a temporary in the co_await expression: g++ 12 destroys
    // such temporaries too early.
    const SelfUpdateService::ProgressCallback onProgress = [self](double progress,
                                                                  const QString &status) {
        if (!self)
            return;
        self->m_progress = progress;
        self->m_status = status;
        emit self->changed();
    };
    std::optional<QString> failure;
    try {
        co_await service->applyUpdate(info, onProgress);
    } catch (const Error &e) {
        failure = e.message();
    } catch (const std::exception &e) {
        failure = QString::fromLocal8Bit(e.what());
    }
    if (!self)
        co_return;
    service->deleteLater();
    if (!failure)
        co_return; // only where ending the process is replaced (tests)
    // Idle again before failed is emitted, so a handler may call apply() at once; the offer is
    // still kept.
    m_updating = false;
    m_status.clear();
    emit changed();
    emit failed(*failure);
}

UpdateOffers::UpdateOffers(QObject *parent)
    : QObject(parent) {}

UpdateOffers *UpdateOffers::create(QQmlEngine *, QJSEngine *) {
    return exposeToQml(updateOffersProvider());
}

void UpdateOffers::present(const UpdateInfo &info) {
    // A forced offer stays forced until the dialog closes, whatever a later
    // check says.
    UpdateInfo next = info;
    // For example, a forced 2.0 followed by an optional 2.1 is shown as a forced 2.1.
    if (m_offer && m_offer->forceUpdate)
        next.forceUpdate = true;
    m_offer = next;
    emit offerChanged();
}

void UpdateOffers::dismiss() {
    if (!m_offer)
        return;
    m_offer.reset();
    emit offerChanged();
}

UpdateOffers *updateOffersProvider() {
    return ProcessCell<UpdateOffers>::read(
        [] { return new UpdateOffers(QCoreApplication::instance()); });
}

} // namespace dovrek
