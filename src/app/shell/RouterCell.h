#pragma once

#include "shared/providers/RouterProvider.h"

#include <QObject>
#include <QtQml/qqml.h>

class QQmlEngine;
class QJSEngine;

namespace dovrek {

// The process-wide router cell, following authProvider(). It is made here,
// above the sign-in state, as the router cell itself sits below it.
RouterProvider *routerProvider();

// QML's singleton `RouterCell`: the process-wide router cell.
struct RouterCell {
    Q_GADGET
    QML_FOREIGN(dovrek::RouterProvider)
    QML_NAMED_ELEMENT(RouterCell)
    QML_SINGLETON
public:
    static RouterProvider *create(QQmlEngine *, QJSEngine *);
};

} // namespace dovrek
