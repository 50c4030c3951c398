// Rules of the catalogue records: reading app records, prices, install
// counts, the list queries and the home screen's texts.
#include "core/config/Error.h"
#include "features/home/AppModel.h"
#include "features/home/CatalogStore.h"
#include "features/home/HomeText.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace dovrek;

namespace {
// Builds a minimal record from id, slug and name. The extra text is spliced in as bare JSON
// members without braces, and the comma is added only when there is something to splice, since
// JSON allows no trailing comma: an extra of "priceUsd":3 ends the record with
// "name":"Notes","priceUsd":3}.
QJsonObject record(const QString &extra = {}) {
    const QString text = QStringLiteral(R"({"id":"a1","slug":"notes","name":"Notes")") +
                         (extra.isEmpty() ? QString() : QStringLiteral(",") + extra) +
                         QStringLiteral("}");
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    // Ends the whole run on a mistyped fixture. The object would otherwise be empty, and the test
    // would seem to fail in the parser.
    if (error.error != QJsonParseError::NoError)
        qFatal("bad fixture: %s", qPrintable(text));
    return doc.object();
}
} // namespace

// Qt Test runs a slot that has a _data twin once per row of that table. The names and types given
// to QFETCH must match the columns added there.
class CatalogRulesTest : public QObject {
    Q_OBJECT
private slots:
    void defaults() {
        const AppModel app = AppModel::fromJson(record());
        QCOMPARE(app.id, QStringLiteral("a1"));
        QCOMPARE(app.category, QStringLiteral("utility"));
        QCOMPARE(app.shortDescription, QString());
        // These check that no value is held at all, unlike shortDescription, which falls back to
        // an empty string.
        QVERIFY(!app.iconUrl && !app.bannerUrl && !app.version && !app.developer);
        QVERIFY(app.screenshots.isEmpty() && app.tags.isEmpty());
        QCOMPARE(app.priceUsd, 0.0);
        QCOMPARE(app.installCount, 0);
        QVERIFY(app.isFree());
        QCOMPARE(app.priceLabel(), QStringLiteral("Free"));
    }

    void fullRecord() {
        // Mixes full values with the tolerated oddities: a null bannerUrl reads like a missing
        // one, ratingAvg comes as a string and still becomes 4.25, and unknownKey is ignored.
        const AppModel app = AppModel::fromJson(record(QStringLiteral(
            R"("shortDescription":"s","longDescription":"# L","category":"creative",)"
            R"("iconUrl":"https://x/i.png","bannerUrl":null,"screenshots":["a","b"],)"
            R"("priceUsd":4.5,"version":"1.2.0","checksumSha256":"ab","installCount":1500,)"
            R"("ratingAvg":"4.25","ratingCount":12,"tags":["t1"],)"
            R"("developer":{"displayName":"Dev Co"},"hasFreeTrial":true,"trialDays":7,)"
            R"("downloadUrl":null,"status":"published","unknownKey":[1,2])")));
        QCOMPARE(app.category, QStringLiteral("creative"));
        QCOMPARE(*app.iconUrl, QStringLiteral("https://x/i.png"));
        QVERIFY(!app.bannerUrl);
        QCOMPARE(app.screenshots, QStringList({QStringLiteral("a"), QStringLiteral("b")}));
        QCOMPARE(app.priceLabel(), QStringLiteral("$4.50"));
        QCOMPARE(app.ratingAvg, 4.25);
        QCOMPARE(app.installCount, 1500);
        QCOMPARE(app.developerName(), QStringLiteral("Dev Co"));
    }

    // Prices are read leniently: a number or numeric text is taken, and what cannot be read
    // becomes 0 and so "Free" instead of an error. The stricter fields are in failures_data.
    void lenientNumbers_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<double>("price");
        QTest::addColumn<QString>("label");
        QTest::newRow("string") << R"("priceUsd":"9.99")" << 9.99 << "$9.99";
        QTest::newRow("number") << R"("priceUsd":2.5)" << 2.5 << "$2.50";
        QTest::newRow("integer") << R"("priceUsd":3)" << 3.0 << "$3.00";
        QTest::newRow("text") << R"("priceUsd":"free!")" << 0.0 << "Free";
        QTest::newRow("null") << R"("priceUsd":null)" << 0.0 << "Free";
        QTest::newRow("zero string") << R"("priceUsd":"0.00")" << 0.0 << "Free";
        // A boolean is not converted, so true does not become a price of 1.
        QTest::newRow("boolean") << R"("priceUsd":true)" << 0.0 << "Free";
        // Qt's text-to-double conversion accepts "nan", so a successful conversion alone is not
        // enough; the value must also be finite.
        QTest::newRow("not finite") << R"("priceUsd":"nan")" << 0.0 << "Free";
        // The double nearest to 1.005 lies slightly below it, so two decimals give 1.00 and not
        // 1.01.
        QTest::newRow("rounding") << R"("priceUsd":"1.005")" << 1.005 << "$1.00";
    }
    void lenientNumbers() {
        QFETCH(QString, field);
        QFETCH(double, price);
        QFETCH(QString, label);
        const AppModel app = AppModel::fromJson(record(field));
        QCOMPARE(app.priceUsd, price);
        QCOMPARE(app.priceLabel(), label);
        QCOMPARE(app.isFree(), price == 0);
    }

    // Each row spoils one field of an otherwise acceptable record; the second column is the key
    // that the error must name.
    void failures_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("key");
        QTest::newRow("id missing") << R"({"slug":"s","name":"n"})"
                                    << "id";
        // Text fields are not converted from other types: the number 1 is refused as an id, not
        // turned into "1".
        QTest::newRow("id number") << R"({"id":1,"slug":"s","name":"n"})"
                                   << "id";
        QTest::newRow("slug null") << R"({"id":"1","slug":null,"name":"n"})"
                                   << "slug";
        QTest::newRow("name list") << R"({"id":"1","slug":"s","name":[]})"
                                   << "name";
        // Left open on purpose: each row below appends one last member and the closing brace.
        const QString base = QStringLiteral(R"({"id":"1","slug":"s","name":"n",)");
        // A count must be whole; 3.5 is refused, not cut to 3.
        QTest::newRow("installCount fraction") << base + R"("installCount":3.5})"
                                               << "installCount";
        // Numeric text is accepted for priceUsd and ratingAvg, but not for counts.
        QTest::newRow("installCount string") << base + R"("installCount":"3"})"
                                             << "installCount";
        QTest::newRow("ratingCount bool") << base + R"("ratingCount":true})"
                                          << "ratingCount";
        // An optional field may be missing or null, yet a value of the wrong type still fails.
        QTest::newRow("iconUrl number") << base + R"("iconUrl":5})"
                                        << "iconUrl";
        QTest::newRow("category object") << base + R"("category":{}})"
                                         << "category";
        QTest::newRow("tags not list") << base + R"("tags":"a,b"})"
                                       << "tags";
        // One wrong element fails the whole list, and the error names the list's key.
        QTest::newRow("screenshot number") << base + R"("screenshots":["a",2]})"
                                           << "screenshots";
        QTest::newRow("developer string") << base + R"("developer":"me"})"
                                          << "developer";
        QTest::newRow("trialDays string") << base + R"("trialDays":"7"})"
                                          << "trialDays";
        QTest::newRow("hasFreeTrial number") << base + R"("hasFreeTrial":1})"
                                             << "hasFreeTrial";
        QTest::newRow("downloadUrl number") << base + R"("downloadUrl":1})"
                                            << "downloadUrl";
        QTest::newRow("status bool") << base + R"("status":false})"
                                     << "status";
    }
    void failures() {
        QFETCH(QString, json);
        QFETCH(QString, key);
        const QJsonObject object = QJsonDocument::fromJson(json.toUtf8()).object();
        try {
            AppModel::fromJson(object);
            // Reached only when fromJson returned without throwing.
            QFAIL("the record was accepted");
        } catch (const Error &e) {
            QCOMPARE(e.kind(), Error::Kind::Validation);
            // The key is looked for together with its quotes, so that "id" is not found by chance
            // inside a word such as invalid.
            QVERIFY2(e.message().contains(QLatin1Char('"') + key + QLatin1Char('"')),
                     qPrintable(e.message()));
        }
    }

    // A list is read all or nothing: one unreadable record makes parseItems throw instead of
    // returning the other 39.
    void oneBadRecordFailsTheList() {
        QJsonArray items;
        for (int i = 0; i < 40; ++i) {
            QJsonObject app = record();
            // Counts run from 0 to 39, except at index 17, where 3.5 breaks the whole-number rule.
            app[QStringLiteral("installCount")] = i == 17 ? QJsonValue(3.5) : QJsonValue(i);
            items.append(app);
        }
        QVERIFY_THROWS_EXCEPTION(
            Error, CatalogStore::parseItems(QJsonObject{{QStringLiteral("items"), items}}));
        // With only that element replaced the same list passes, so it alone caused the failure.
        // All 40 records share the id a1, so this also shows that duplicates are kept.
        items.replace(17, record());
        QCOMPARE(CatalogStore::parseItems(QJsonObject{{QStringLiteral("items"), items}}).size(),
                 40);
        // The containers are checked too: a body without items is an error and not an empty list,
        // a list element must be an object, and so must the body of a single app.
        QVERIFY_THROWS_EXCEPTION(Error, CatalogStore::parseItems(QJsonObject{}));
        QVERIFY_THROWS_EXCEPTION(Error, CatalogStore::parseList(QJsonArray{1}));
        QVERIFY_THROWS_EXCEPTION(Error, AppModel::fromBody(QJsonArray{}));
    }

    // An invalid QVariant stands for no category, which queryOrder turns into an empty optional.
    void queryOrder_data() {
        QTest::addColumn<QVariant>("category");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("query");
        // Without a category or search text their keys are left out, not sent empty.
        QTest::newRow("no filter") << QVariant() << ""
                                   << "sort=createdAt&page=1&limit=40";
        QTest::newRow("category") << QVariant(QStringLiteral("education")) << ""
                                  << "category=education&sort=createdAt&page=1&limit=40";
        // The spaces around the search text are kept, not trimmed.
        QTest::newRow("search as typed")
            << QVariant(QStringLiteral("developer")) << " code "
            << "category=developer&search= code &sort=createdAt&page=1&limit=40";
    }
    void queryOrder() {
        QFETCH(QVariant, category);
        QFETCH(QString, search);
        QFETCH(QString, query);
        const std::optional<QString> key =
            category.isValid() ? std::optional<QString>(category.toString()) : std::nullopt;
        // Comparing the whole text also fixes the order of the keys: category, search, sort, page,
        // limit. Full decoding lets the spaces be compared as typed.
        QCOMPARE(CatalogStore::appsQuery(key, search).toString(QUrl::FullyDecoded), query);
        QCOMPARE(CatalogStore::rowQuery(QStringLiteral("installCount")).toString(),
                 QStringLiteral("sort=installCount&page=1&limit=12"));
    }

    // Below 1000 the number is shown as it is; from there it is divided by 1000 and given one
    // decimal, so 1949 becomes 1.949 and then 1.9k. The qint64 casts are needed because Qt Test
    // checks each value against its column's type.
    void installCounts_data() {
        QTest::addColumn<qint64>("n");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << qint64(0) << "0";
        QTest::newRow("999") << qint64(999) << "999";
        QTest::newRow("1000") << qint64(1000) << "1.0k";
        QTest::newRow("1500") << qint64(1500) << "1.5k";
        QTest::newRow("1949") << qint64(1949) << "1.9k";
        QTest::newRow("1950") << qint64(1950) << "1.9k"; // 1.95 is just below in binary
        // There is no larger unit than k: 999.999 rounds up to 1000.0k, and two million stays in
        // thousands.
        QTest::newRow("999999") << qint64(999999) << "1000.0k";
        QTest::newRow("2000000") << qint64(2000000) << "2000.0k";
    }
    void installCounts() {
        QFETCH(qint64, n);
        QFETCH(QString, text);
        QCOMPARE(fmt(n), text);
    }

    void homeTexts() {
        QCOMPARE(HomeText::gridTitle(QString(), QVariant()), QStringLiteral("Бүх апп"));
        QCOMPARE(HomeText::gridTitle(QString(), QStringLiteral("education")),
                 QStringLiteral("Education"));
        // A search text wins over the category, so the title quotes it and "Education" is not
        // shown.
        QCOMPARE(HomeText::gridTitle(QStringLiteral("abc"), QStringLiteral("education")),
                 QStringLiteral("\"abc\""));
        QCOMPARE(HomeText::emptyTitle(QStringLiteral("abc")),
                 QStringLiteral("\"abc\" хайлтад апп олдсонгүй"));
        QCOMPARE(HomeText::emptyTitle(QString()), QStringLiteral("Энэ ангилалд апп байхгүй байна"));
        QCOMPARE(HomeText::tagLabel(QStringLiteral("developer")), QStringLiteral("Dev"));
        // An unknown tag keeps its own text, while badgeLabel below puts it in capitals.
        QCOMPARE(HomeText::tagLabel(QStringLiteral("games")), QStringLiteral("games"));
        // An unknown tag still gets a usable colour, here opaque, as the leading FF is the alpha.
        // badgeColor returns an invalid colour instead, which its callers have to check for.
        QCOMPARE(HomeText::tagColor(QStringLiteral("games")), QColor::fromRgba(0xFF6B6B82));
        QCOMPARE(HomeText::badgeLabel(QStringLiteral("security")), QStringLiteral("АЮУЛГҮЙ"));
        QCOMPARE(HomeText::badgeLabel(QStringLiteral("games")), QStringLiteral("GAMES"));
        QVERIFY(!HomeText::badgeColor(QStringLiteral("games")).isValid());
        // A free app gets the install text; a paid one gets its price label in front of the verb.
        QCOMPARE(HomeText::ctaLabel(AppModel::fromJson(record())),
                 QStringLiteral("Үнэгүй суулгах"));
        QCOMPARE(
            HomeText::ctaLabel(AppModel::fromJson(record(QStringLiteral(R"("priceUsd":2.5)")))),
            QStringLiteral("$2.50 авах"));
        // Changes with the list: adding or removing a category means updating this number.
        QCOMPARE(HomeText::categories().size(), 8);
    }
};

// A core application is enough: QColor is a plain value type and needs no GUI application.
QTEST_GUILESS_MAIN(CatalogRulesTest)
#include "CatalogRulesTest.moc"
