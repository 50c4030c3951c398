#pragma once

#include "Router.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace dovrek {

// The router, for screens below the shell, which cannot know the sign-in
// state it follows: `Navigation.push("/store/" + slug)`. routerProvider()
// installs the process-wide Router here when it makes it.
class Navigation : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(dovrek::Router *router READ router NOTIFY routerChanged)
    Q_PROPERTY(QString location READ location NOTIFY locationChanged)
public:
    // No default constructor: QML must take the process-wide one from create().
    explicit Navigation(QObject *parent);

    static Navigation *create(QQmlEngine *, QJSEngine *);

    Router *router() const { return m_router; }
    void setRouter(Router *router);
    QString location() const { return m_router ? m_router->location() : QString(); }

    Q_INVOKABLE bool go(const QString &location);
    Q_INVOKABLE bool push(const QString &location);
    Q_INVOKABLE bool pop();

signals:
    void routerChanged();
    void locationChanged();

private:
    QPointer<Router> m_router;
};

// The process-wide navigation.
Navigation *navigationProvider();

} // namespace dovrek
