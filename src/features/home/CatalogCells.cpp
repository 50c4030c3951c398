/*
 * Both cells run an injected loader and return a function that stores the result, leaving
 * AsyncCell to decide whether it is called.
 */
#include "CatalogCells.h"

namespace dovrek {

AsyncAppList::AsyncAppList(Loader loader, QObject *parent)
    : AsyncCell(parent)
    , m_loader(std::move(loader))
    , m_model(this) {}

QVariantList AsyncAppList::apps() const {
    QVariantList list;
    for (const AppModel &app : m_model.apps())
        list.append(QVariant::fromValue(app));
    return list;
}

QCoro::Task<std::function<void()>> AsyncAppList::fetch() {
    // A copy in the coroutine keeps the loader alive even if the cell is destroyed meanwhile.
    Loader loader = m_loader;
    QList<AppModel> apps = co_await loader();
    // Publishing moves the list out, so this function is good for one call.
    co_return [this, apps = std::move(apps)]() mutable {
        m_model.setApps(std::move(apps));
    };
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
