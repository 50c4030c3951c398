// Component tests of the store's QML views, with a scripted backend.
#include "ScriptedBackend.h"
#include "features/app_detail/AppDetailStore.h"
#include "features/home/CatalogStore.h"
#include "app/QmlModules.h"
#include "shared/providers/Navigation.h"
#include "shared/providers/ProcessCell.h"
#include "shared/providers/Router.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QtQuickTest>

DOVREK_IMPORT_STORE_QML_MODULES()

class Setup : public QObject {
    Q_OBJECT
public slots:
    void qmlEngineAvailable(QQmlEngine *engine) {
        engine->addImportPath(QStringLiteral("qrc:/"));
        // Every test file starts with fresh catalogue and detail cells, on a
        // backend that lives as long as the file's engine.
        auto *backend = new ScriptedBackend(engine);
        std::shared_ptr<dovrek::CatalogBackend> shared(backend, [](dovrek::CatalogBackend *) {});
        dovrek::ProcessCell<dovrek::CatalogStore>::override(
            new dovrek::CatalogStore(shared, engine));
        dovrek::ProcessCell<dovrek::AppDetailStore>::override(
            new dovrek::AppDetailStore(shared, engine));
        engine->rootContext()->setContextProperty(QStringLiteral("Backend"), backend);
        // A signed-in router, so a test sees where a page navigates.
        dovrek::navigationProvider()->setRouter(new dovrek::Router([] { return true; }, engine));
    }
};

QUICK_TEST_MAIN_WITH_SETUP(StoreViews, Setup)
#include "main.moc"
