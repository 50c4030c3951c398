/*
 * Checks how licence records are read from JSON: which shapes LicenseModel::fromJson accepts,
 * which it refuses with a Validation error, and how listFromJson treats whole arrays. The
 * single-record tests are table-driven: Qt Test runs a _data slot first, then calls the slot of
 * the same name once per row, and that slot looks its columns up by name. A row therefore holds
 * just the raw record and, for accepted ones, the expected fields.
 */
#include "features/purchase/LicenseModel.h"
#include "core/config/Error.h"

#include <QJsonDocument>
#include <QTest>

using namespace dovrek;

namespace {

// Text that does not parse yields an empty object without an error, and an empty object is refused
// for its missing id. Keep the fixtures well-formed, so that a row fails or passes for the reason
// in its name.
QJsonObject object(const char *json) {
    return QJsonDocument::fromJson(json).object();
}

} // namespace

class LicenseModelTest : public QObject {
    Q_OBJECT
private slots:
    void accepted_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("appId");
        QTest::addColumn<QString>("licenseKey");
        QTest::addColumn<bool>("isActive");
        // The one row with isActive false. The default is true, so this row shows that the value
        // is really read from the record.
        QTest::newRow("full") << R"({"id":"l1","app":{"id":"a1","name":"X"},"licenseKey":"AB-CD",
                                    "isActive":false,"expiresAt":"2030-01-01T00:00:00Z"})"
                              << "a1"
                              << "AB-CD" << false;
        QTest::newRow("no app") << R"({"id":"l1","licenseKey":"K"})"
                                << ""
                                << "K" << true;
        // A null app, an app without an id and a null id all mean the same as no app key: the
        // record is accepted and appId is empty.
        QTest::newRow("null app") << R"({"id":"l1","app":null,"licenseKey":"K"})"
                                  << ""
                                  << "K" << true;
        QTest::newRow("app without id") << R"({"id":"l1","app":{},"licenseKey":"K"})"
                                        << ""
                                        << "K" << true;
        QTest::newRow("null app id") << R"({"id":"l1","app":{"id":null},"licenseKey":"K"})"
                                     << ""
                                     << "K" << true;
        // For the optional keys null equals absence, so isActive falls back to true. A value of
        // another type is refused instead, see refused_data().
        QTest::newRow("null isActive, null expiresAt")
            << R"({"id":"l1","licenseKey":"FREE","isActive":null,"expiresAt":null})"
            << ""
            << "FREE" << true;
    }
    void accepted() {
        QFETCH(QString, json);
        const LicenseModel license = LicenseModel::fromJson(object(json.toUtf8()));
        // QTEST compares with the named column of the current row, so these expectations need no
        // QFETCH.
        QTEST(license.appId, "appId");
        QTEST(license.licenseKey, "licenseKey");
        QTEST(license.isActive, "isActive");
    }

    void refused_data() {
        QTest::addColumn<QString>("json");
        QTest::newRow("id missing") << R"({"licenseKey":"K"})";
        QTest::newRow("id a number") << R"({"id":7,"licenseKey":"K"})";
        QTest::newRow("licenseKey missing") << R"({"id":"l1"})";
        QTest::newRow("licenseKey a number") << R"({"id":"l1","licenseKey":12})";
        QTest::newRow("licenseKey null") << R"({"id":"l1","licenseKey":null})";
        QTest::newRow("expiresAt a number") << R"({"id":"l1","licenseKey":"K","expiresAt":5})";
        QTest::newRow("isActive a string") << R"({"id":"l1","licenseKey":"K","isActive":"yes"})";
        QTest::newRow("app a string") << R"({"id":"l1","licenseKey":"K","app":"a1"})";
        QTest::newRow("app id a number") << R"({"id":"l1","licenseKey":"K","app":{"id":3}})";
    }
    void refused() {
        QFETCH(QString, json);
        try {
            LicenseModel::fromJson(object(json.toUtf8()));
            // Reached only if fromJson() returned normally. The try block is written out because
            // the error's kind is checked as well as its type.
            QFAIL("accepted a bad licence");
        } catch (const Error &e) {
            QCOMPARE(e.kind(), Error::Kind::Validation);
        }
    }

    // The app ids run "b", "a", so a list sorted by app id would fail here. In the second input
    // the first record is good and the second lacks its id: the call throws and returns no partial
    // list.
    void listKeepsOrderAndFailsWhole() {
        const auto list =
            LicenseModel::listFromJson(QJsonDocument::fromJson(
                                           R"([{"id":"1","app":{"id":"b"},"licenseKey":"K1"},
                {"id":"2","app":{"id":"a"},"licenseKey":"K2"}])")
                                           .array());
        QCOMPARE(list.size(), 2);
        QCOMPARE(list[0].appId, QStringLiteral("b"));
        QCOMPARE(list[1].appId, QStringLiteral("a"));

        QVERIFY_THROWS_EXCEPTION(
            Error,
            LicenseModel::listFromJson(
                QJsonDocument::fromJson(R"([{"id":"1","licenseKey":"K1"},{"licenseKey":"K2"}])")
                    .array()));
        // An object in place of the array, and an array element that is not an object, are refused
        // as well.
        QVERIFY_THROWS_EXCEPTION(Error, LicenseModel::listFromJson(QJsonObject()));
        QVERIFY_THROWS_EXCEPTION(Error, LicenseModel::listFromJson(QJsonArray{1}));
    }
};

QTEST_GUILESS_MAIN(LicenseModelTest)
#include "LicenseModelTest.moc"
