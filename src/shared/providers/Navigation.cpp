/*
 * Passes navigation calls to the router installed last and relays its location changes, so screens
 * can stay bound here while routers come and go. Without a live router, go, push and pop return
 * false.
 */
#include "Navigation.h"

#include "ProcessCell.h"

namespace dovrek {

Navigation::Navigation(QObject *parent)
    : QObject(parent) {}

Navigation *navigationProvider() {
    return ProcessCell<Navigation>::read(
        [] { return new Navigation(QCoreApplication::instance()); });
}

Navigation *Navigation::create(QQmlEngine *, QJSEngine *) {
    return exposeToQml(navigationProvider());
}

void Navigation::setRouter(Router *router) {
    if (m_router == router)
        return;
    // The old router may outlive this swap, and its later changes must not be relayed.
    if (m_router)
        disconnect(m_router, nullptr, this, nullptr);
    m_router = router;
    if (m_router)
        connect(m_router, &Router::locationChanged, this, &Navigation::locationChanged);
    emit routerChanged();
    emit locationChanged();
}

bool Navigation::go(const QString &location) {
    return m_router && m_router->go(location);
}

bool Navigation::push(const QString &location) {
    return m_router && m_router->push(location);
}

bool Navigation::pop() {
    return m_router && m_router->pop();
}

} // namespace dovrek
