#include "RouterProvider.h"

#include "core/platform/AppInfo.h"
#include "features/auth/AuthNotifier.h"
#include "shared/providers/Navigation.h"
#include "shared/providers/ProcessCell.h"

namespace dovrek {

RouterProvider::RouterProvider(AuthNotifier *auth, QObject *parent)
    : QObject(parent)
    , m_auth(auth) {
    // Queued: the screen that caused the change reacts to it first (the
    // sign-in screen shows its error), then every screen is built anew.
    connect(m_auth, &AuthNotifier::stateChanged, this, &RouterProvider::rebuild,
            Qt::QueuedConnection);
    rebuild();
}

RouterProvider *RouterProvider::instance() {
    return routerProvider();
}

RouterProvider *RouterProvider::create(QQmlEngine *, QJSEngine *) {
    return exposeToQml(routerProvider());
}

QString RouterProvider::appVersion() {
    return AppInfo::version();
}

void RouterProvider::rebuild() {
    Router *old = m_router;
    m_router = new Router(m_auth->signedIn(), this);
    Navigation::instance()->setRouter(m_router);
    emit routerChanged();
    if (old)
        old->deleteLater();
}

RouterProvider *routerProvider() {
    return ProcessCell<RouterProvider>::read(
        [] { return new RouterProvider(authProvider(), QCoreApplication::instance()); });
}

} // namespace dovrek
