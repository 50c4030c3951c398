#pragma once

#include "shared/providers/Router.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace dovrek {

class AuthNotifier;

// The router cell: builds a new Router for every change of the
// authentication state (the user, the busy flag, the error, the nickname),
// after the listeners of that change have run. QML reads it as the
// singleton `RouterCell`; DovrekApp starts over with every new router.
class RouterProvider : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(RouterCell)
    QML_SINGLETON
    Q_PROPERTY(dovrek::Router *router READ router NOTIFY routerChanged)
    Q_PROPERTY(QString appVersionProvider READ appVersion CONSTANT)
public:
    explicit RouterProvider(AuthNotifier *auth, QObject *parent = nullptr);

    static RouterProvider *instance();
    static RouterProvider *create(QQmlEngine *, QJSEngine *);

    Router *router() const { return m_router; }
    static QString appVersion();

signals:
    void routerChanged();

private:
    void rebuild();

    AuthNotifier *m_auth;
    QPointer<Router> m_router;
};

// The process-wide router cell.
RouterProvider *routerProvider();

} // namespace dovrek
