/*
 * Checks how install requests are built from a catalogue app, a library item and an installed row,
 * each with its own fallbacks for missing values, and what is then written from a request. The
 * helpers fill records with fixed values, so a table row states just the fields that decide its
 * outcome. The last test takes one request to a registration and a pending download, then back to
 * a request through resumeOf.
 */
#include "shared/providers/InstallRequest.h"
#include "features/home/AppModel.h"
#include "features/library/InstallActions.h"

#include <QJsonObject>
#include <QTest>

using namespace dovrek;

namespace {

// The installed version is 1.4.0. With nullopt the row claims an update without naming its
// version, which is the case that forces a fallback.
InstalledApp installedRow(std::optional<QString> latestVersion) {
    InstalledApp row;
    row.appId = QStringLiteral("id-9");
    row.appSlug = QStringLiteral("paint");
    row.appName = QStringLiteral("Paint");
    row.version = QStringLiteral("1.4.0");
    row.licenseKey = QStringLiteral("ROW-KEY");
    row.hasUpdate = true;
    row.latestVersion = std::move(latestVersion);
    return row;
}

// Slug and version are overwritten after the conversion, because the installed row always fills
// both and could not produce an item that lacks them.
LibraryItem libraryItem(std::optional<QString> slug, std::optional<QString> version,
                        std::optional<QString> latestVersion) {
    LibraryItem item = LibraryItem::fromInstalled(installedRow(std::move(latestVersion)));
    item.slug = std::move(slug);
    item.version = std::move(version);
    return item;
}

// Keys in extra replace the defaults of the same name. A null value stays in the object as null,
// which is not the same as leaving the key out.
AppModel catalogueApp(const QJsonObject &extra) {
    QJsonObject json{{"id", "id-1"}, {"slug", "notes"}, {"name", "Notes"}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        json.insert(it.key(), it.value());
    return AppModel::fromJson(json);
}

} // namespace

// Each caller's fallbacks, applied by the factory of the record it starts
// from, and the rows an install writes from its request.
class InstallRequestTest : public QObject {
    Q_OBJECT
private slots:
    void factories_data() {
        QTest::addColumn<InstallRequest>("request");
        QTest::addColumn<InstallRequest>("expected");
        const QString key = QStringLiteral("LIC-1");
        const QString rowKey = QStringLiteral("ROW-KEY");
        // The braces fill InstallRequest by position. Most members are strings, so a swapped pair
        // would still compile; keep the order in step with the struct.
        const auto expected = [](QString appId, QString name, QString slug, QString licenseKey,
                                 QString version, std::optional<QString> checksum, bool update) {
            return InstallRequest{appId, name, slug, licenseKey, version, checksum, update};
        };

        // The license key comes from the caller here, and the request is not an update. The
        // factories below take the key from their record and set the update flag.
        QTest::newRow("detail page, versioned, with digest")
            << catalogueApp({{"version", "2.1.0"}, {"checksumSha256", "ab12"}}).installRequest(key)
            << expected("id-1", "Notes", "notes", key, "2.1.0", QStringLiteral("ab12"), false);
        QTest::newRow("detail page, no version, no digest")
            << catalogueApp({{"version", QJsonValue::Null}}).installRequest(key)
            << expected("id-1", "Notes", "notes", key, "1.0.0", std::nullopt, false);

        // The latest version wins over the item's own 1.0.0.
        QTest::newRow("library tile, latest version")
            << libraryItem(QStringLiteral("paint"), QStringLiteral("1.0.0"),
                           QStringLiteral("1.1.0"))
                   .updateRequest()
            << expected("id-9", "Paint", "paint", rowKey, "1.1.0", std::nullopt, true);
        // Without a slug the app id stands in for it. The version is the item's own 1.0.5, not the
        // 1.4.0 of the row it was made from.
        QTest::newRow("library tile, no slug, no latest version")
            << libraryItem(std::nullopt, QStringLiteral("1.0.5"), std::nullopt).updateRequest()
            << expected("id-9", "Paint", "id-9", rowKey, "1.0.5", std::nullopt, true);
        // The last step of the chain: latest version, then the item's own, then "1.0.0".
        QTest::newRow("library tile, no version at all")
            << libraryItem(QStringLiteral("paint"), std::nullopt, std::nullopt).updateRequest()
            << expected("id-9", "Paint", "paint", rowKey, "1.0.0", std::nullopt, true);

        QTest::newRow("updates screen, latest version")
            << InstallRequest::updateOf(installedRow(QStringLiteral("3.0.0")))
            << expected("id-9", "Paint", "paint", rowKey, "3.0.0", std::nullopt, true);
        QTest::newRow("updates screen, no latest version")
            << InstallRequest::updateOf(installedRow(std::nullopt))
            << expected("id-9", "Paint", "paint", rowKey, "1.4.0", std::nullopt, true);
    }
    void factories() {
        QFETCH(InstallRequest, request);
        QFETCH(InstallRequest, expected);
        // Comparing member by member makes a failure point at the field that differs.
        QCOMPARE(request.appId, expected.appId);
        QCOMPARE(request.appName, expected.appName);
        QCOMPARE(request.slug, expected.slug);
        QCOMPARE(request.licenseKey, expected.licenseKey);
        QCOMPARE(request.version, expected.version);
        QCOMPARE(request.expectedChecksum, expected.expectedChecksum);
        QCOMPARE(request.isUpdate, expected.isUpdate);
    }

    // The slug names the install folder and the name is what the user reads:
    // each lands in its own column.
    void rowsWrittenFromTheRequest() {
        // isUpdate is left out and takes its default, which the comparison at the end expects to
        // be false.
        const InstallRequest request{.appId = "id-2",
                                     .appName = "Tools",
                                     .slug = "tools",
                                     .licenseKey = "K-2",
                                     .version = "2.0.0",
                                     .expectedChecksum = ""};
        const QDateTime at = QDateTime::fromSecsSinceEpoch(1'700'000'000);
        // registration() takes slug before name, the reverse of the struct. "tools" and "Tools"
        // differ in case, so a mix-up shows.
        QCOMPARE(request.registration(QStringLiteral("/apps/tools"), at),
                 InstalledAppsCompanion::registration("id-2", "tools", "Tools", "2.0.0",
                                                      "/apps/tools", "K-2", at));

        const PendingDownload pending =
            request.pendingDownload(QStringLiteral("https://h/f.exe"), QStringLiteral("/tmp/d"),
                                    QStringLiteral("f.exe"), at);
        QCOMPARE(pending.appSlug, QStringLiteral("tools"));
        QCOMPARE(pending.appName, QStringLiteral("Tools"));
        QCOMPARE(pending.licenseKey, QStringLiteral("K-2"));
        // An empty digest is none: nothing to verify when the download resumes.
        QCOMPARE(pending.checksumSha256, std::nullopt);
        // The request must come back from the pending row alone, with the empty digest now
        // nullopt. The parentheses keep the macro from splitting the braces at their commas.
        QCOMPARE(InstallRequest::resumeOf(pending),
                 (InstallRequest{"id-2", "Tools", "tools", "K-2", "2.0.0", std::nullopt, false}));
    }
};

QTEST_GUILESS_MAIN(InstallRequestTest)
#include "InstallRequestTest.moc"
