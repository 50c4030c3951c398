/*
 * Fills the cells that screens watch with app lists and single apps. Each fetch awaits its loader
 * and returns a closure that stores the result, so a load that is no longer the newest changes
 * nothing. Further pages of a paged list run outside that mechanism, through loadMore and
 * nextPage, and therefore carry their own generation check. First and later pages meet in take,
 * which keeps the rows, the total and the completion flag in step.
 */
#include "CatalogCells.h"

#include "core/async/Detach.h"
#include "core/config/Error.h"

#include <QPointer>
#include <QSet>

namespace dovrek {

AsyncAppList::AsyncAppList(Loader loader, QObject *parent)
    : AsyncCell(parent)
    , m_loader(std::move(loader))
    , m_model(this) {
    connect(&m_model, &AppListModel::countChanged, this, &AsyncAppList::countChanged);
}

AsyncAppList::AsyncAppList(PageLoader pages, QObject *parent)
    : AsyncCell(parent)
    , m_pages(std::move(pages))
    , m_model(this) {
    connect(&m_model, &AppListModel::countChanged, this, &AsyncAppList::countChanged);
}

QVariantList AsyncAppList::apps() const {
    QVariantList list;
    for (const AppModel &app : m_model.apps())
        list.append(QVariant::fromValue(app));
    return list;
}

QCoro::Task<std::function<void()>> AsyncAppList::fetch() {
    if (m_pages) {
        // The loader is copied into the coroutine frame because a lambda coroutine reads its
        // captures from the closure object, which has to stay alive across the await even if the
        // cell goes.
        PageLoader pages = m_pages;
        Page first = co_await pages(1);
        co_return [this, first = std::move(first)]() mutable {
            take(std::move(first), 1);
        };
    }
    Loader loader = m_loader;
    QList<AppModel> apps = co_await loader();
    co_return [this, apps = std::move(apps)]() mutable {
        m_model.setApps(std::move(apps));
    };
}

void AsyncAppList::loadMore() {
    if (!canLoadMore() || m_loadingMore)
        return;
    m_loadingMore = true;
    m_moreError.clear();
    emit pagesChanged();
    detach(nextPage(), "catalogue page");
}

QCoro::Task<> AsyncAppList::nextPage() {
    QPointer self(this);
    // Noted before the await, to be compared after it: take raises the generation with each first
    // page.
    const quint64 generation = m_listGeneration;
    const int number = m_pagesShown + 1;
    PageLoader pages = m_pages;
    Page page;
    std::optional<QString> failure;
    try {
        page = co_await pages(number);
    } catch (const Error &e) {
        // Given up because the list is loaded again for other filters.
        if (e.kind() == Error::Kind::Cancelled)
            co_return;
        failure = e.message();
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    // Gone, or the list was loaded again meanwhile: this page is stale.
    if (!self || self->m_listGeneration != generation)
        co_return;
    m_loadingMore = false;
    if (failure) {
        m_moreError = failure->isEmpty() ? QStringLiteral("?") : *failure;
        emit pagesChanged();
        co_return;
    }
    take(std::move(page), number);
}

void AsyncAppList::take(Page page, int number) {
    // Read before the apps are moved and before duplicates are removed: a page holding only known
    // apps adds no rows but does not count as the empty page that ends the list.
    const bool empty = page.apps.isEmpty();
    if (number == 1) {
        // A nextPage that finds itself stale returns without touching the loading flag, so the
        // first page clears it here.
        ++m_listGeneration;
        m_loadingMore = false;
        m_moreError.clear();
        m_model.setApps(std::move(page.apps));
    } else {
        // A catalogue that changed between two pages may list an app twice.
        QSet<QString> shown;
        for (const AppModel &app : m_model.apps())
            shown.insert(app.id);
        page.apps.removeIf([&shown](const AppModel &app) { return shown.contains(app.id); });
        m_model.append(std::move(page.apps));
    }
    m_pagesShown = number;
    // With a total of 45, a first page of 40 leaves the list open and 5 new apps complete it. If
    // one of those 5 is a duplicate, the count stops at 44 and another page can be asked for.
    if (page.total >= 0)
        m_total = page.total;
    else if (number == 1)
        m_total = count();
    // An empty page ends the list even when the total promised more.
    m_complete = empty || count() >= m_total;
    emit pagesChanged();
}

AsyncApp::AsyncApp(Loader loader, QObject *parent)
    : AsyncCell(parent)
    , m_loader(std::move(loader)) {}

QCoro::Task<std::function<void()>> AsyncApp::fetch() {
    Loader loader = m_loader;
    AppModel app = co_await loader();
    co_return [this, app = std::move(app)] {
        m_app = app;
    };
}

} // namespace dovrek
