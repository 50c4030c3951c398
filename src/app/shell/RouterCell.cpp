/*
 * Builds the router on top of the sign-in state and gives C++ and QML the same instance.
 */
#include "RouterCell.h"

#include "features/auth/AuthNotifier.h"
#include "shared/providers/ProcessCell.h"

#include <QPointer>

namespace dovrek {

RouterProvider *routerProvider() {
    return ProcessCell<RouterProvider>::read([] {
        AuthNotifier *auth = authProvider();
        QPointer<AuthNotifier> source(auth);
        // The QPointer turns null once the notifier is destroyed, so the router then reads signed
        // out instead of following a dangling pointer.
        auto *router = new RouterProvider([source] { return source && source->signedIn(); },
                                          QCoreApplication::instance());
        QObject::connect(auth, &AuthNotifier::stateChanged, router,
                         &RouterProvider::onAuthStateChanged);
        return router;
    });
}

RouterProvider *RouterCell::create(QQmlEngine *, QJSEngine *) {
    return exposeToQml(routerProvider());
}

} // namespace dovrek
