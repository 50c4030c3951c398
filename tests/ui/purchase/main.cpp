// Component tests of the purchase and profile views, with a scripted backend.
#include "ScriptedBackend.h"
#include "features/home/CatalogStore.h"
#include "features/profile/NicknameSaver.h"
#include "features/purchase/CardService.h"
#include "features/purchase/PendingCardPayments.h"
#include "features/purchase/UserLicensesProvider.h"
#include "app/QmlModules.h"
#include "shared/providers/Navigation.h"
#include "shared/providers/ProcessCell.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QtQuickTest>

DOVREK_IMPORT_STORE_QML_MODULES()

using dovrek::CardService;
using dovrek::ProcessCell;

// What a test file changes between its cases, as the context property `Setup`.
class Fixture : public QObject {
    Q_OBJECT
public:
    explicit Fixture(QQmlEngine *engine)
        : QObject(engine)
        , m_engine(engine) {}

    // The card layer the next purchase screen gets: with a key, against an
    // address where nothing listens, or without a key; and no card payment
    // pending from an earlier test.
    Q_INVOKABLE void cardKey(bool configured) {
        dovrek::Config config;
        config.cardApi = QUrl(QStringLiteral("https://127.0.0.1:9/card"));
        if (configured)
            config.cardKey = QStringLiteral("pk_test_component");
        auto *cards = new CardService(config, {}, m_engine);
        ProcessCell<CardService>::override(cards);
        ProcessCell<dovrek::PendingCardPayments>::override(new dovrek::PendingCardPayments(
            cards, [] { return QString(); }, [] {}, m_engine));
    }
    // A fresh signed-in router, so a test sees where the screen navigates.
    Q_INVOKABLE void freshRouter(const QString &location) {
        auto *router = new dovrek::Router([] { return true; }, m_engine);
        router->go(location);
        dovrek::navigationProvider()->setRouter(router);
    }
    // Computations of the licence list delivered so far.
    Q_INVOKABLE int licenceDeliveries() const { return m_deliveries; }
    void countDeliveries(dovrek::UserLicensesProvider *licences) {
        connect(licences, &dovrek::AsyncCell::delivered, this, [this] { ++m_deliveries; });
    }

private:
    QQmlEngine *m_engine;
    int m_deliveries = 0;
};

class Setup : public QObject {
    Q_OBJECT
public slots:
    void qmlEngineAvailable(QQmlEngine *engine) {
        engine->addImportPath(QStringLiteral("qrc:/"));
        auto *backend = new ScriptedBackend(engine);
        std::shared_ptr<dovrek::CatalogBackend> shared(backend, [](dovrek::CatalogBackend *) {});
        ProcessCell<dovrek::CatalogStore>::override(new dovrek::CatalogStore(shared, engine));
        // Nobody is signed in here: the licences stay an empty list and ask
        // nothing of a backend.
        auto *licences = new dovrek::UserLicensesProvider(
            nullptr, [] { return false; }, engine);
        ProcessCell<dovrek::UserLicensesProvider>::override(licences);
        auto *fixture = new Fixture(engine);
        fixture->cardKey(true);
        fixture->countDeliveries(licences);
        engine->rootContext()->setContextProperty(QStringLiteral("Backend"), backend);
        engine->rootContext()->setContextProperty(QStringLiteral("Setup"), fixture);
    }
};

QUICK_TEST_MAIN_WITH_SETUP(PurchaseViews, Setup)
#include "main.moc"
