#pragma once

#include "Router.h"

#include <QObject>
#include <QPointer>

#include <functional>

namespace dovrek {

// The router cell: builds a new Router for every change of the
// authentication state (the user, the busy flag, the error, the nickname),
// after the listeners of that change have run. QML reads the process-wide
// one (routerProvider(), which follows authProvider()) as the singleton
// `RouterCell`; DovrekApp starts over with every new router.
class RouterProvider : public QObject {
    Q_OBJECT
    Q_PROPERTY(dovrek::Router *router READ router NOTIFY routerChanged)
    Q_PROPERTY(QString appVersionProvider READ appVersion CONSTANT)
public:
    using SignedIn = std::function<bool()>;

    // `signedIn` tells whether a user is signed in now; the owner connects
    // the authentication state's change signal to onAuthStateChanged().
    explicit RouterProvider(SignedIn signedIn, QObject *parent = nullptr);

    Router *router() const { return m_router; }
    static QString appVersion();

public Q_SLOTS:
    // Queued: the screen that caused the change reacts to it first (the
    // sign-in screen shows its error), then every screen is built anew.
    void onAuthStateChanged();

signals:
    void routerChanged();

private:
    void rebuild();

    SignedIn m_signedIn;
    QPointer<Router> m_router;
};

} // namespace dovrek
