/*
 * Turns location strings into pages and keeps the stack of pages that the window shows. A
 * navigation first passes through resolve(), which applies the sign-in rule, then through match(),
 * which looks the path up in a fixed table; only a location with a route changes the stack, and
 * locationChanged follows. The sign-in state is read at construction and again in restart(), and
 * redirects in between use the cached value.
 */
#include "Router.h"

#include "core/platform/AppInfo.h"

#include <QLoggingCategory>
#include <QUrl>

namespace dovrek {

namespace {

struct RouteDef {
    const char *name;
    QStringList segments; // ":x" is a parameter
    const char *parent;   // name of the parent route, or nullptr
    bool inShell;
};

// Searched from the top, and the first route that fits wins, so a fixed segment must stand above a
// parameter in the same place.
const QList<RouteDef> &routeTable() {
    static const QList<RouteDef> table = {
        {"auth", {QStringLiteral("auth")}, nullptr, false},
        {"store", {QStringLiteral("store")}, nullptr, true},
        // ":slug" takes an app id as well (the backend's GET /apps/{key}
        // answers both): a licence knows only its app's id.
        {"appDetail", {QStringLiteral("store"), QStringLiteral(":slug")}, "store", true},
        {"library", {QStringLiteral("library")}, nullptr, true},
        {"purchase", {QStringLiteral("purchase"), QStringLiteral(":appId")}, nullptr, true},
        {"chat", {QStringLiteral("chat")}, nullptr, true},
        {"updates", {QStringLiteral("updates")}, nullptr, true},
        {"downloads", {QStringLiteral("downloads")}, nullptr, true},
        {"profile", {QStringLiteral("profile")}, nullptr, true},
    };
    return table;
}

// The path part of a location, without query or fragment.
QString pathOf(const QString &location) {
    QString path = location.section(QLatin1Char('?'), 0, 0).section(QLatin1Char('#'), 0, 0);
    return path;
}

// Fits only when the number of segments is equal and the fixed ones are the same, case included.
// Parameters are decoded but the path keeps the raw text: "/store/a%2Fb" gives the slug "a/b" and
// the path "/store/a%2Fb", which still splits into two segments when matched again.
std::optional<RouteMatch> matchOne(const RouteDef &def, const QStringList &segments) {
    if (segments.size() != def.segments.size())
        return std::nullopt;
    RouteMatch m{QString::fromLatin1(def.name), QString(), {}, def.inShell};
    QStringList raw;
    for (qsizetype i = 0; i < segments.size(); ++i) {
        const QString &pattern = def.segments.at(i);
        if (pattern.startsWith(QLatin1Char(':'))) {
            m.params.insert(pattern.mid(1), QUrl::fromPercentEncoding(segments.at(i).toUtf8()));
        } else if (pattern != segments.at(i)) {
            return std::nullopt;
        }
        raw.append(segments.at(i));
    }
    m.path = QLatin1Char('/') + raw.join(QLatin1Char('/'));
    return m;
}

} // namespace

QVariantMap RouteMatch::toVariant() const {
    return {{QStringLiteral("name"), name},
            {QStringLiteral("path"), path},
            {QStringLiteral("params"), params},
            {QStringLiteral("inShell"), inShell}};
}

// Empty segments are skipped, so "/store/" and "/store?x=1" both match the store, while "/" has no
// segments and matches nothing.
QList<RouteMatch> Router::match(const QString &location) {
    const QStringList segments = pathOf(location).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const RouteDef &def : routeTable()) {
        std::optional<RouteMatch> leaf = matchOne(def, segments);
        if (!leaf)
            continue;
        QList<RouteMatch> chain{*leaf};
        // The parent's name only says that there is one; its page comes from matching the path
        // without the last segment. For "/store/notes" that is "/store", and the chain becomes
        // store, appDetail.
        if (def.parent) {
            const QList<RouteMatch> parent = match(
                QLatin1Char('/') + segments.mid(0, segments.size() - 1).join(QLatin1Char('/')));
            chain = parent + chain;
        }
        return chain;
    }
    return {};
}

// Compares the matched path, so "/auth/" counts as "/auth". An unknown location is sent to "/auth"
// when signed out; when signed in it stands, and go() or push() then refuses it.
std::optional<QString> Router::redirect(const QString &location, bool signedIn) {
    const QList<RouteMatch> chain = match(location);
    const QString path = chain.isEmpty() ? pathOf(location) : chain.last().path;
    const QString auth = QStringLiteral("/auth");
    if (!signedIn && path != auth)
        return auth;
    if (signedIn && path == auth)
        return QStringLiteral("/chat");
    return std::nullopt;
}

QString Router::initialLocation(bool signedIn) {
    return signedIn ? QStringLiteral("/store") : QStringLiteral("/auth");
}

Router::Router(SignedIn signedIn, QObject *parent)
    : QObject(parent)
    , m_signedInNow(std::move(signedIn)) {
    m_signedIn = m_signedInNow();
    m_stack = match(resolve(initialLocation(m_signedIn)));
}

QString Router::appVersion() {
    return AppInfo::version();
}

void Router::onAuthStateChanged() {
    // Until the queued restart runs, go() and push() still redirect by the old state.
    QMetaObject::invokeMethod(this, &Router::restart, Qt::QueuedConnection);
}

void Router::restart() {
    m_signedIn = m_signedInNow();
    m_stack = match(resolve(initialLocation(m_signedIn)));
    // The window drops its screens first; told of the new location before
    // that, it would build the new screens twice.
    emit restarted();
    emit locationChanged();
}

QString Router::resolve(const QString &location) const {
    return redirect(location, m_signedIn).value_or(location);
}

QString Router::location() const {
    return m_stack.isEmpty() ? QString() : m_stack.last().path;
}

QVariantList Router::pages() const {
    QVariantList list;
    for (const RouteMatch &m : m_stack)
        list.append(m.toVariant());
    return list;
}

QVariantMap Router::current() const {
    return m_stack.isEmpty() ? QVariantMap() : m_stack.last().toVariant();
}

bool Router::go(const QString &location) {
    const QList<RouteMatch> chain = match(resolve(location));
    if (chain.isEmpty()) {
        qWarning("No screen for the location %s", qPrintable(location));
        return false;
    }
    // The parents come along, so after go("/store/notes") a pop() leads to the store.
    m_stack = chain;
    emit locationChanged();
    return true;
}

bool Router::push(const QString &location) {
    const QString target = resolve(location);
    // A redirected push replaces the stack instead of adding to it: signed out,
    // push("/store/notes") leaves "/auth" as the only page, with nothing to pop back to.
    if (target != location)
        return go(target);
    const QList<RouteMatch> chain = match(target);
    if (chain.isEmpty()) {
        qWarning("No screen for the location %s", qPrintable(location));
        return false;
    }
    // Only the page itself is added, without its parents, so pop() returns to the page the push
    // came from.
    m_stack.append(chain.last());
    emit locationChanged();
    return true;
}

bool Router::pop() {
    if (!canPop())
        return false;
    m_stack.removeLast();
    emit locationChanged();
    return true;
}

} // namespace dovrek
