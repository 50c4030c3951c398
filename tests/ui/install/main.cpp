// Component tests of the install views (action button, library, updates
// screen, sidebar, update dialog) over a real database file, scripted
// licences and installs the test ends itself.
#include "InstallFixture.h"
#include "ScriptedBackend.h"
#include "TestHttpsBackend.h"
#include "app/QmlModules.h"
#include "core/api/ApiClient.h"
#include "core/storage/SecureStorage.h"
#include "features/downloads/DownloadManager.h"
#include "features/downloads/DownloadNotifier.h"
#include "features/downloads/DownloadSpeedLimit.h"
#include "features/home/CatalogStore.h"
#include "features/library/InstallActions.h"
#include "features/update/AppUpdateChecks.h"
#include "features/update/SelfUpdateController.h"
#include "features/update/SelfUpdateService.h"
#include "features/update/UpdateHolds.h"
#include "shared/providers/InstalledAppsProvider.h"
#include "shared/providers/Navigation.h"
#include "shared/providers/ProcessCell.h"
#include "shared/providers/Router.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QtQuickTest>

DOVREK_IMPORT_STORE_QML_MODULES()

using namespace dovrek;

// Qt Quick Test finds qmlEngineAvailable by its name and calls it before the engine loads the
// test's QML, so the cells and context properties are in place when the views first ask for them.
class Setup : public QObject {
    Q_OBJECT
public slots:
    // The fixture comes first because the other services take its database, runner and licences.
    // The manager has to exist before its bandwidth limit can be handed on.
    void qmlEngineAvailable(QQmlEngine *engine) {
        engine->addImportPath(QStringLiteral("qrc:/"));
        // Fresh services for every test file, living as long as its engine.
        auto *fixture = new InstallFixture(engine);
        auto *installed = new InstalledAppsProvider(fixture->database(), engine);
        auto *manager = new DownloadManager(nullptr, fixture->database(), engine);
        // With the fixture's runner, an install started from a view goes to InstallFixture::run()
        // and lasts until the test finishes or cancels it.
        auto *downloads = new DownloadNotifier(manager, fixture->runner(), engine);
        downloads->setRecordLookup(fixture->recordLookup());
        InstallActions::Services services;
        services.downloads = downloads;
        services.installed = installed;
        services.licensesCell = fixture->licenses();
        // The same object serves as the cell above and as the source of the list here. The list is
        // read and copied at each call, so the views get what the latest completed load put there.
        services.licenses = [licenses = fixture->licenses()] {
            return licenses->licenses();
        };
        services.open = fixture->opener();
        // One object serves both InstallActions and the process cell, so a hold made through
        // either is seen by the other.
        services.holds = new UpdateHolds(fixture->database(), engine);
        ProcessCell<UpdateHolds>::override(services.holds);
        ProcessCell<InstalledAppsProvider>::override(installed);
        ProcessCell<DownloadManager>::override(manager);
        ProcessCell<DownloadNotifier>::override(downloads);
        // The manager, the fixture and DownloadSpeedLimit share one limiter, so appliedLimit()
        // reads the rate the downloads use. The settings file is shared too: keptLimit() loads the
        // path DownloadSpeedLimit is given.
        fixture->setBandwidth(manager->bandwidth());
        ProcessCell<DownloadSpeedLimit>::override(
            new DownloadSpeedLimit(manager->bandwidth(), fixture->settingsFile(), engine));
        ProcessCell<InstallActions>::override(new InstallActions(services, engine));
        navigationProvider()->setRouter(new Router([] { return true; }, engine));
        ProcessCell<UpdateOffers>::override(new UpdateOffers(engine));
        // The check only counts itself and completes at once; its flag is ignored.
        ProcessCell<AppUpdateChecks>::override(new AppUpdateChecks(
            [fixture](bool) -> QCoro::Task<> {
                fixture->countAppCheck();
                co_return;
            },
            engine));

        // The client's own update runs against a real HTTPS server on
        // loopback; ending the process is recorded instead.
        auto *api =
            new ApiClient(new SecureStorage(engine), fixture->backend()->clientConfig(), engine);
        // The factory is set anew for every engine because it captures api and fixture, which
        // belong to this one.
        SelfUpdateController::setServiceFactory([api, fixture](QObject *parent) {
            SelfUpdateService::Environment env;
            env.exit = [fixture](int code) {
                fixture->recordExit(code);
            };
            return new SelfUpdateService(api, env, parent);
        });
        // The catalogue the library names licensed apps from.
        auto *store = new ScriptedBackend(engine);
        // The engine owns the backend as its QObject parent, so the shared pointer gets a deleter
        // that does nothing; a normal one would delete it twice.
        ProcessCell<CatalogStore>::override(new CatalogStore(
            std::shared_ptr<CatalogBackend>(store, [](CatalogBackend *) {}), engine));
        engine->rootContext()->setContextProperty(QStringLiteral("Store"), store);
        engine->rootContext()->setContextProperty(QStringLiteral("Fixture"), fixture);
    }
};

// Generates main() and creates Setup. The moc include after it is needed because Setup declares
// Q_OBJECT in a source file.
QUICK_TEST_MAIN_WITH_SETUP(InstallViews, Setup)
#include "main.moc"
