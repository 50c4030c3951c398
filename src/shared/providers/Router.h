#pragma once

#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace dovrek {

// One page of the navigation stack: the route's name, the matched path and
// the path parameters.
struct RouteMatch {
    QString name; // "auth", "store", "appDetail", "library", ...
    QString path; // the matched location, e.g. "/store/notes"
    QVariantMap params;
    bool inShell = true;

    QVariantMap toVariant() const;
};

// The main window's router: the route table, the redirect rule for the
// sign-in state it was built with, and a stack of pages (go replaces the
// stack, push adds a page, pop removes the top one). A new router is built
// for every change of the sign-in state.
class Router : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Built by the router cell")
    Q_PROPERTY(QString location READ location NOTIFY locationChanged)
    Q_PROPERTY(QVariantList pages READ pages NOTIFY locationChanged)
    Q_PROPERTY(QVariantMap current READ current NOTIFY locationChanged)
    Q_PROPERTY(bool canPop READ canPop NOTIFY locationChanged)
    Q_PROPERTY(bool signedIn READ signedIn CONSTANT)
public:
    explicit Router(bool signedIn, QObject *parent = nullptr);

    // The route of a location, with the chain of parent routes before it
    // ("/store/x" gives the store, then the detail page); empty when no route
    // matches.
    static QList<RouteMatch> match(const QString &location);
    // Where the rule sends a navigation to `location`, or none to let it stand.
    static std::optional<QString> redirect(const QString &location, bool signedIn);
    static QString initialLocation(bool signedIn);

    QString location() const;
    QVariantList pages() const;
    QVariantMap current() const;
    bool canPop() const { return m_stack.size() > 1; }
    bool signedIn() const { return m_signedIn; }

    // Each returns false when the location has no route (nothing changes).
    Q_INVOKABLE bool go(const QString &location);
    Q_INVOKABLE bool push(const QString &location);
    Q_INVOKABLE bool pop();

signals:
    void locationChanged();

private:
    QString resolve(const QString &location) const;

    bool m_signedIn;
    QList<RouteMatch> m_stack;
};

} // namespace dovrek
