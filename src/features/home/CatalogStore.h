#pragma once

#include "CatalogCells.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrlQuery>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

class QQmlEngine;
class QJSEngine;

namespace dovrek {

class CancelToken;
class CatalogBackend;
class StoreConnection;

// The catalogue cells: the two filter inputs of the full list, the lists of
// the home screen and the app details by slug. Each list is fetched on its
// first read and kept; the full list is fetched again whenever a filter
// changes, the search text once typing pauses (Timings::catalogSearchDelay).
// QML reads the process-wide one as the singleton `Catalog`.
class CatalogStore : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Catalog)
    QML_SINGLETON
    // null for all categories, else a category key
    Q_PROPERTY(QVariant selectedCategory READ selectedCategory WRITE setSelectedCategory NOTIFY
                   selectedCategoryChanged)
    Q_PROPERTY(QString searchQuery READ searchQuery WRITE setSearchQuery NOTIFY searchQueryChanged)
    Q_PROPERTY(dovrek::AsyncAppList *apps READ appsProvider CONSTANT)
    Q_PROPERTY(dovrek::AsyncAppList *newApps READ newAppsProvider CONSTANT)
    Q_PROPERTY(dovrek::AsyncAppList *trendingApps READ trendingAppsProvider CONSTANT)
    Q_PROPERTY(dovrek::AsyncAppList *featuredApps READ featuredAppsProvider CONSTANT)
public:
    explicit CatalogStore(std::shared_ptr<CatalogBackend> backend, QObject *parent = nullptr);
    ~CatalogStore() override;

    static CatalogStore *create(QQmlEngine *, QJSEngine *);

    QVariant selectedCategory() const;
    void setSelectedCategory(const QVariant &category);
    QString searchQuery() const { return m_search; }
    void setSearchQuery(const QString &search);

    // Reading a list starts its first fetch.
    AsyncAppList *appsProvider();
    AsyncAppList *newAppsProvider();
    AsyncAppList *trendingAppsProvider();
    AsyncAppList *featuredAppsProvider();
    // One cell per slug, fetched once and kept.
    AsyncApp *appDetailProvider(const QString &slug);
    Q_INVOKABLE dovrek::AsyncApp *appDetail(const QString &slug) { return appDetailProvider(slug); }

    std::shared_ptr<CatalogBackend> backend() const { return m_backend; }

    // The app with this id as a list or detail loaded this run has it.
    std::optional<AppModel> knownApp(const QString &id) const;
    // GET /apps/{id} (the backend takes an id where a slug goes); a backend
    // that cannot be reached gives its kept answer. Throws on failure.
    QCoro::Task<AppModel> fetchApp(QString id);

    // Probes the backend through this catalogue while `connection` is
    // offline, and refreshes every list and app shown when it is back.
    void followConnection(StoreConnection *connection);
    // Loads again every cell read so far, keeping what it shows meanwhile.
    void refreshShown();

    // The query of the full list: "category" (when chosen), "search" (when
    // not empty, as typed), "sort", "page", "limit", in this order.
    static QUrlQuery appsQuery(const std::optional<QString> &category, const QString &search,
                               int page = 1);
    static QUrlQuery rowQuery(const QString &sort);
    // The apps of a list body; throws when it or one record is malformed.
    static QList<AppModel> parseList(const QJsonValue &list);
    // The "items" of a page body.
    static QList<AppModel> parseItems(const QJsonValue &body);
    // The "items" and "total" of a page body (a missing or unreadable total
    // ends the list with this page).
    static AsyncAppList::Page parsePage(const QJsonValue &body);

signals:
    void selectedCategoryChanged();
    void searchQueryChanged();

private:
    void filtersChanged();

    std::shared_ptr<CatalogBackend> m_backend;
    std::optional<QString> m_category;
    QString m_search;
    // The search text the full list was last asked for; typing waits here.
    QString m_searched;
    // Fired when the filters change: the full list's requests for the old
    // ones are given up, so a slow answer to an outdated query costs
    // nothing more.
    std::shared_ptr<CancelToken> m_listRequests;
    QTimer m_searchDelay;
    AsyncAppList *m_apps;
    AsyncAppList *m_newApps;
    AsyncAppList *m_trending;
    AsyncAppList *m_featured;
    QHash<QString, AsyncApp *> m_details;
};

// The process-wide catalogue cells.
CatalogStore *catalogStoreProvider();

} // namespace dovrek
