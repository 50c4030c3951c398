#pragma once

#include "shared/providers/Router.h"

#include <QtQml/qqml.h>

class QQmlEngine;
class QJSEngine;

namespace dovrek {

// The process-wide router, following authProvider(). It is made here, above
// the sign-in state, as the router itself sits below it.
Router *routerProvider();

// QML's singleton `Router`: the process-wide router.
struct RouterForeign {
    Q_GADGET
    QML_FOREIGN(dovrek::Router)
    QML_NAMED_ELEMENT(Router)
    QML_SINGLETON
public:
    static Router *create(QQmlEngine *, QJSEngine *);
};

} // namespace dovrek
