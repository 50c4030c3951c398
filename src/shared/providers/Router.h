#pragma once

#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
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
// current sign-in state, and a stack of pages (go replaces the stack, push
// adds a page, pop removes the top one). Every change of the sign-in state
// starts it over: `restarted`, after the listeners of that change have run,
// with the stack at the initial location of the new state, and the window
// builds its screens anew. The process-wide one is routerProvider(), made
// by the shell, which knows the sign-in state; QML's singleton `Router`.
// Screens below the shell navigate through Navigation.
class Router : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString location READ location NOTIFY locationChanged)
    Q_PROPERTY(QVariantList pages READ pages NOTIFY locationChanged)
    Q_PROPERTY(QVariantMap current READ current NOTIFY locationChanged)
    Q_PROPERTY(bool canPop READ canPop NOTIFY locationChanged)
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY restarted)
    Q_PROPERTY(QString appVersion READ appVersion CONSTANT)
public:
    using SignedIn = std::function<bool()>;

    // `signedIn` tells whether a user is signed in now; the owner connects
    // the sign-in state's change signal to onAuthStateChanged().
    explicit Router(SignedIn signedIn, QObject *parent);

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
    static QString appVersion();

    // Each returns false when the location has no route (nothing changes).
    Q_INVOKABLE bool go(const QString &location);
    Q_INVOKABLE bool push(const QString &location);
    Q_INVOKABLE bool pop();

public Q_SLOTS:
    // Queued: the screen that caused the change reacts to it first (the
    // sign-in screen shows its error), then every screen is built anew.
    void onAuthStateChanged();

signals:
    void locationChanged();
    void restarted();

private:
    void restart();
    QString resolve(const QString &location) const;

    SignedIn m_signedInNow;
    bool m_signedIn = false;
    QList<RouteMatch> m_stack;
};

} // namespace dovrek
