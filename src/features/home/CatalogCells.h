#pragma once

#include "AppListModel.h"
#include "AppModel.h"
#include "shared/providers/AsyncCell.h"

#include <QVariantList>

namespace dovrek {

// An asynchronous list of apps (the catalogue lists of the home screen).
// A paged list (the full list) loads its first page, and the next one on
// loadMore() until it holds `total` apps; a page that fails keeps what is
// shown and says why in `moreError` until loadMore() is asked again.
class AsyncAppList : public AsyncCell {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the catalogue")
    Q_PROPERTY(dovrek::AppListModel *model READ model CONSTANT)
    // The apps of the last successful load, in order, as AppModel values.
    Q_PROPERTY(QVariantList apps READ apps NOTIFY delivered)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    // The apps the backend counts for the list; the count of a list without pages.
    Q_PROPERTY(int total READ total NOTIFY pagesChanged)
    Q_PROPERTY(bool canLoadMore READ canLoadMore NOTIFY pagesChanged)
    Q_PROPERTY(bool loadingMore READ loadingMore NOTIFY pagesChanged)
    Q_PROPERTY(QString moreError READ moreError NOTIFY pagesChanged)
public:
    using Loader = std::function<QCoro::Task<QList<AppModel>>()>;
    struct Page {
        QList<AppModel> apps;
        int total = -1; // none given: the list ends with this page
    };
    // Loads page `page` (from 1) of the list.
    using PageLoader = std::function<QCoro::Task<Page>(int page)>;

    explicit AsyncAppList(Loader loader, QObject *parent = nullptr);
    explicit AsyncAppList(PageLoader pages, QObject *parent = nullptr);

    AppListModel *model() { return &m_model; }
    QVariantList apps() const;
    int count() const { return m_model.count(); }
    int total() const { return std::max(m_total, count()); }
    bool canLoadMore() const { return m_pages && hasData() && !m_complete; }
    bool loadingMore() const { return m_loadingMore; }
    QString moreError() const { return m_moreError; }

    // Loads the next page unless one is on its way or the list is complete.
    Q_INVOKABLE void loadMore();

signals:
    void countChanged();
    void pagesChanged();

protected:
    QCoro::Task<std::function<void()>> fetch() override;

private:
    QCoro::Task<> nextPage();
    // Shows `page` as page `number`: the first replaces the rows, later ones
    // add the apps not shown yet.
    void take(Page page, int number);

    Loader m_loader;
    PageLoader m_pages;
    AppListModel m_model;
    int m_total = 0;
    int m_pagesShown = 0;
    bool m_complete = true;
    bool m_loadingMore = false;
    QString m_moreError;
    // Moves on with every first page shown, so a late page of an older list is dropped.
    quint64 m_listGeneration = 0;
};

// One app by slug (the detail page).
class AsyncApp : public AsyncCell {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the catalogue")
    Q_PROPERTY(dovrek::AppModel app READ app NOTIFY delivered)
public:
    using Loader = std::function<QCoro::Task<AppModel>()>;

    explicit AsyncApp(Loader loader, QObject *parent = nullptr);

    AppModel app() const { return m_app; }

protected:
    QCoro::Task<std::function<void()>> fetch() override;

private:
    Loader m_loader;
    AppModel m_app;
};

} // namespace dovrek
