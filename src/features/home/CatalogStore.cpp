/*
 * Holds the store's app lists and detail cells and builds the requests that fill them.
 * Construction only wires loaders to cells; a cell loads when its provider method is first called.
 * Category and search text apply to the full list alone, and both lead to filtersChanged, which
 * drops running list requests and reloads. When the connection returns, the cells already started
 * are refreshed. Answers are parsed here into AppModel values, with a malformed one thrown as a
 * Validation error.
 */
#include "CatalogStore.h"

#include "CatalogBackend.h"
#include "OfflineCatalogBackend.h"
#include "core/api/ApiClient.h"
#include "core/api/CancelToken.h"
#include "core/config/Config.h"
#include "core/config/Error.h"
#include "features/auth/ApiClientProvider.h"
#include "features/auth/AuthNotifier.h"
#include "shared/providers/CoreProviders.h"
#include "shared/providers/ProcessCell.h"
#include "shared/providers/StoreConnection.h"

#include <QJsonObject>

#include <algorithm>
#include <limits>

namespace dovrek {

namespace {
[[noreturn]] void malformed(const QString &what) {
    throw Error(Error::Kind::Validation, what);
}
} // namespace

CatalogStore::CatalogStore(std::shared_ptr<CatalogBackend> backend, QObject *parent)
    : QObject(parent)
    , m_backend(std::move(backend))
    , m_listRequests(std::make_shared<CancelToken>()) {
    // Loaders capture the shared backend itself, so a request still running keeps it alive.
    const std::shared_ptr<CatalogBackend> api = m_backend;
    QPointer<CatalogStore> self(this);
    m_apps = new AsyncAppList(
        AsyncAppList::PageLoader([api, self](int page) -> QCoro::Task<AsyncAppList::Page> {
            // The filters in force when the request starts; a filter that
            // changes loads the list again from its first page.
            const QUrlQuery query = appsQuery(self->m_category, self->m_searched, page);
            co_return parsePage(
                co_await api->get(QStringLiteral("/apps"), query, self->m_listRequests));
        }),
        this);
    // Builds the loader of a fixed row. The sort key is captured by value, and neither the
    // category nor the search text enters the query, so these rows need no reload when a filter
    // changes.
    const auto row = [api](QString sort) -> AsyncAppList::Loader {
        return [api, sort]() -> QCoro::Task<QList<AppModel>> {
            co_return parseItems(co_await api->get(QStringLiteral("/apps"), rowQuery(sort)));
        };
    };
    m_newApps = new AsyncAppList(row(QStringLiteral("createdAt")), this);
    m_trending = new AsyncAppList(row(QStringLiteral("installCount")), this);
    m_featured = new AsyncAppList(
        [api]() -> QCoro::Task<QList<AppModel>> {
            // This answer is a bare array, unlike the other lists, which wrap theirs in an object
            // under "items".
            co_return parseList(co_await api->get(QStringLiteral("/apps/featured")));
        },
        this);
    m_searchDelay.setSingleShot(true);
    m_searchDelay.setInterval(Config::instance().timings.catalogSearchDelay);
    connect(&m_searchDelay, &QTimer::timeout, this, &CatalogStore::filtersChanged);
}

CatalogStore::~CatalogStore() = default;

CatalogStore *catalogStoreProvider() {
    return ProcessCell<CatalogStore>::read([] {
        StoreConnection *connection = storeConnectionProvider();
        auto backend = std::make_shared<OfflineCatalogBackend>(
            std::make_shared<ApiCatalogBackend>(apiClientProvider()), answerCacheProvider(),
            connection, [] {
                // Passed as a function so that the user is looked up at the time of the call, not
                // when the store is built; the id is empty while nobody is signed in.
                const std::optional<User> &user = authProvider()->state().user;
                return user ? user->id : QString();
            });
        auto *store = new CatalogStore(backend, QCoreApplication::instance());
        // Done here and not in the constructor, so a store built directly on another backend has
        // no connection to follow.
        store->followConnection(connection);
        return store;
    });
}

void CatalogStore::followConnection(StoreConnection *connection) {
    const std::shared_ptr<CatalogBackend> api = m_backend;
    // A list of the catalogue tells whether it is back: a probe of another
    // path could answer while the lists still fail, and each such answer
    // would refresh every list again.
    connection->setProbe([api]() -> QCoro::Task<> {
        co_await api->get(QStringLiteral("/apps"), rowQuery(QStringLiteral("createdAt")));
    });
    connect(connection, &StoreConnection::backOnline, this, &CatalogStore::refreshShown);
}

void CatalogStore::refreshShown() {
    for (AsyncCell *cell :
         {static_cast<AsyncCell *>(m_apps), static_cast<AsyncCell *>(m_newApps),
          static_cast<AsyncCell *>(m_trending), static_cast<AsyncCell *>(m_featured)}) {
        // Refreshing an unstarted cell would fetch a list that no screen has asked for.
        if (cell->isStarted())
            cell->refresh();
    }
    // No such check is needed here: appDetailProvider starts each cell as it adds it.
    for (AsyncApp *cell : std::as_const(m_details))
        cell->refresh();
}

CatalogStore *CatalogStore::create(QQmlEngine *, QJSEngine *) {
    return exposeToQml(catalogStoreProvider());
}

QVariant CatalogStore::selectedCategory() const {
    // QML sees a null pointer value as null, whereas an invalid QVariant would arrive as
    // undefined.
    return m_category ? QVariant(*m_category) : QVariant::fromValue(nullptr);
}

void CatalogStore::setSelectedCategory(const QVariant &category) {
    std::optional<QString> value;
    // Null and undefined from QML both clear the category.
    if (category.isValid() && !category.isNull())
        value = category.toString();
    if (value == m_category)
        return;
    m_category = value;
    emit selectedCategoryChanged();
    filtersChanged();
}

void CatalogStore::setSearchQuery(const QString &search) {
    if (search == m_search)
        return;
    m_search = search;
    emit searchQueryChanged();
    // Each keystroke starts the wait again, so only the text typed before a
    // pause is asked for; going back to no search shows the whole list at once.
    if (search.isEmpty())
        filtersChanged();
    else
        m_searchDelay.start();
}

void CatalogStore::filtersChanged() {
    // A category change during the typing pause applies the pending text as well, so the timer
    // must not fire afterwards and load the same list twice.
    m_searchDelay.stop();
    // The text in force is kept apart from the text being typed: a further page asked for during
    // the pause must still match the rows on screen.
    m_searched = m_search;
    // The order matters: the old token is fired to give up running pages, then replaced before
    // reload, because the loader picks up the current token when it starts. Reusing the fired one
    // would cancel the new request too.
    m_listRequests->cancel();
    m_listRequests = std::make_shared<CancelToken>();
    // A list nobody has read yet stays unfetched until its first read.
    if (m_apps->isStarted())
        m_apps->reload();
}

AsyncAppList *CatalogStore::appsProvider() {
    m_apps->ensureStarted();
    return m_apps;
}

AsyncAppList *CatalogStore::newAppsProvider() {
    m_newApps->ensureStarted();
    return m_newApps;
}

AsyncAppList *CatalogStore::trendingAppsProvider() {
    m_trending->ensureStarted();
    return m_trending;
}

AsyncAppList *CatalogStore::featuredAppsProvider() {
    m_featured->ensureStarted();
    return m_featured;
}

AsyncApp *CatalogStore::appDetailProvider(const QString &slug) {
    // One cell per slug: asking again returns the same object with whatever state it has, and does
    // not start another load.
    if (AsyncApp *cell = m_details.value(slug))
        return cell;
    const std::shared_ptr<CatalogBackend> api = m_backend;
    auto *cell = new AsyncApp(
        [api, slug]() -> QCoro::Task<AppModel> {
            co_return AppModel::fromBody(co_await api->get(AppModel::recordPath(slug)));
        },
        this);
    m_details.insert(slug, cell);
    cell->ensureStarted();
    return cell;
}

std::optional<AppModel> CatalogStore::knownApp(const QString &id) const {
    // Looks only at what is already in memory; going through the members instead of the provider
    // methods keeps this from starting a load. The first match wins, so the full list's copy is
    // preferred to that of a row or a detail page.
    for (AsyncAppList *list : {m_apps, m_newApps, m_trending, m_featured}) {
        for (const AppModel &app : list->model()->apps()) {
            if (app.id == id)
                return app;
        }
    }
    for (const AsyncApp *cell : m_details) {
        if (cell->hasData() && cell->app().id == id)
            return cell->app();
    }
    return std::nullopt;
}

// Always asks the backend, without consulting or updating the cells. The id is a by-value
// parameter so that it lives in the coroutine frame during the request.
QCoro::Task<AppModel> CatalogStore::fetchApp(QString id) {
    const std::shared_ptr<CatalogBackend> api = m_backend;
    co_return AppModel::fromBody(co_await api->get(AppModel::recordPath(id)));
}

QUrlQuery CatalogStore::appsQuery(const std::optional<QString> &category, const QString &search,
                                  int page) {
    QUrlQuery query;
    if (category)
        query.addQueryItem(QStringLiteral("category"), *category);
    if (!search.isEmpty())
        query.addQueryItem(QStringLiteral("search"), search);
    query.addQueryItem(QStringLiteral("sort"), QStringLiteral("createdAt"));
    query.addQueryItem(QStringLiteral("page"), QString::number(page));
    // Every page must use the same limit, since the backend is asked by page number: at 40, page 2
    // starts after the first 40 apps.
    query.addQueryItem(QStringLiteral("limit"), QStringLiteral("40"));
    return query;
}

QUrlQuery CatalogStore::rowQuery(const QString &sort) {
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("sort"), sort);
    query.addQueryItem(QStringLiteral("page"), QStringLiteral("1"));
    query.addQueryItem(QStringLiteral("limit"), QStringLiteral("12"));
    return query;
}

QList<AppModel> CatalogStore::parseList(const QJsonValue &list) {
    return AppModel::listFromJson(list);
}

QList<AppModel> CatalogStore::parseItems(const QJsonValue &body) {
    // Checked before parsing so that a missing list is an error and not mistaken for an empty
    // page, which would end the list.
    if (!body.isObject() || !body.toObject().value(QStringLiteral("items")).isArray())
        malformed(QStringLiteral("The app page has no \"items\" list"));
    return parseList(body.toObject().value(QStringLiteral("items")));
}

AsyncAppList::Page CatalogStore::parsePage(const QJsonValue &body) {
    AsyncAppList::Page page;
    page.apps = parseItems(body);
    const QJsonValue total = body.toObject().value(QStringLiteral("total"));
    // A missing, negative or non-numeric total leaves -1, and the list then counts its own rows.
    // The cap at the largest int comes before the cast because converting a double beyond that
    // range is undefined behaviour.
    if (total.isDouble() && total.toDouble() >= 0)
        page.total = int(std::min(total.toDouble(), double(std::numeric_limits<int>::max())));
    return page;
}

} // namespace dovrek
