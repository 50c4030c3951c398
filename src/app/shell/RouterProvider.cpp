/*
 * Makes the process-wide router and ties it to the sign-in state: the router asks through a
 * callback whether a user is signed in and is told of changes by stateChanged.
 */
#include "RouterProvider.h"

#include "features/auth/AuthNotifier.h"
#include "shared/providers/Navigation.h"
#include "shared/providers/ProcessCell.h"

#include <QPointer>

namespace dovrek {

Router *routerProvider() {
    return ProcessCell<Router>::read([] {
        AuthNotifier *auth = authProvider();
        // Should the notifier be gone, the callback answers "not signed in".
        QPointer<AuthNotifier> source(auth);
        auto *router = new Router([source] { return source && source->signedIn(); },
                                  QCoreApplication::instance());
        QObject::connect(auth, &AuthNotifier::stateChanged, router, &Router::onAuthStateChanged);
        navigationProvider()->setRouter(router);
        return router;
    });
}

Router *RouterForeign::create(QQmlEngine *, QJSEngine *) {
    return exposeToQml(routerProvider());
}

} // namespace dovrek
