/*
 * Owns the current router and replaces it on each authentication change, asking the stored
 * callback for the sign-in state at that moment.
 */
#include "RouterProvider.h"

#include "Navigation.h"
#include "core/platform/AppInfo.h"

namespace dovrek {

RouterProvider::RouterProvider(SignedIn signedIn, QObject *parent)
    : QObject(parent)
    , m_signedIn(std::move(signedIn)) {
    rebuild();
}

QString RouterProvider::appVersion() {
    return AppInfo::version();
}

void RouterProvider::onAuthStateChanged() {
    QMetaObject::invokeMethod(this, &RouterProvider::rebuild, Qt::QueuedConnection);
}

void RouterProvider::rebuild() {
    Router *old = m_router;
    m_router = new Router(m_signedIn(), this);
    navigationProvider()->setRouter(m_router);
    emit routerChanged();
    // Deleted last and deferred, after navigation and the routerChanged listeners have been given
    // the new router.
    if (old)
        old->deleteLater();
}

} // namespace dovrek
