// The full list's search against a catalogue that answers an older query
// after a newer one: the older request is given up, and its answer never
// replaces the newer one's.
#include "core/api/CancelToken.h"
#include "core/config/Error.h"
#include "features/home/CatalogBackend.h"
#include "features/home/CatalogStore.h"

#include <QCoroTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

using namespace dovrek;
using namespace std::chrono_literals;

namespace {

// Answers a search for "ol" after 1.5 s and everything else at once, each
// with one app named after the query; notes the queries whose read was
// given up.
class TimedCatalog : public CatalogBackend {
public:
    QStringList asked;
    QStringList cancelled;

    QCoro::Task<QJsonValue> get(const QString &, const QUrlQuery &query,
                                std::shared_ptr<CancelToken> cancel) override {
        const QString search = query.queryItemValue(QStringLiteral("search"));
        asked << search;
        const int steps = search == QLatin1String("ol") ? 150 : 1;
        for (int i = 0; i < steps; ++i) {
            co_await QCoro::sleepFor(10ms);
            if (cancel && cancel->isCancelled()) {
                cancelled << search;
                throw Error(Error::Kind::Cancelled, QStringLiteral("Request cancelled"));
            }
        }
        const QString name = search.isEmpty() ? QStringLiteral("all") : search;
        const QJsonObject app{
            {"id", name},          {"slug", name},  {"name", name},      {"shortDescription", ""},
            {"category", "tools"}, {"priceUsd", 0}, {"version", "1.0.0"}};
        co_return QJsonObject{{"items", QJsonArray{app}}, {"total", 1}};
    }
    QCoro::Task<QJsonValue> post(const QString &, const QJsonValue &) override {
        co_return QJsonValue();
    }
};

QStringList shown(AsyncAppList *list) {
    QStringList names;
    for (const QVariant &app : list->apps())
        names << app.value<AppModel>().name;
    return names;
}

} // namespace

class CatalogSearchTest : public QObject {
    Q_OBJECT

private slots:
    void outdatedQueryIsGivenUp() {
        auto backend = std::make_shared<TimedCatalog>();
        CatalogStore store(backend);
        AsyncAppList *list = store.appsProvider();
        QTRY_COMPARE(shown(list), QStringList{"all"});

        store.setSearchQuery(QStringLiteral("ol"));
        QTRY_COMPARE(backend->asked.size(), 2);
        store.setSearchQuery(QStringLiteral("new"));
        QTRY_COMPARE(shown(list), QStringList{"new"});
        QCOMPARE(backend->cancelled, QStringList{"ol"});

        // Well past the time the older answer would have come.
        QTest::qWait(1700);
        QCOMPARE(shown(list), QStringList{"new"});
        QCOMPARE(backend->asked, (QStringList{"", "ol", "new"}));
        QVERIFY(!list->hasError());
        QVERIFY(list->moreError().isEmpty());
    }
};

QTEST_GUILESS_MAIN(CatalogSearchTest)
#include "CatalogSearchTest.moc"
