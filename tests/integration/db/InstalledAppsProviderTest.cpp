/*
 * Runs an InstalledAppsProvider against a real AppDatabase on a temporary file and checks what
 * reaches its app list, status and model. Writes go through the database, never the provider, so a
 * new delivery shows that the provider noticed the change itself. Loads finish asynchronously, so
 * the tests wait with await() or QTRY_COMPARE, both of which keep the event loop running. Besides
 * the normal path, they cover a failed open followed by a reload, and either object being
 * destroyed during a load.
 */
#include "DbTestSupport.h"

#include "core/db/AppDatabase.h"
#include "shared/providers/InstalledAppsProvider.h"

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace dovrek;
using namespace dovrek::test;

namespace {

// Everything but the id is fixed or built from it: "first" gives "App first" and "/apps/first".
// Rows from different ids therefore cannot clash.
InstalledAppsCompanion registration(const QString &id) {
    return InstalledAppsCompanion::registration(
        id, id, QStringLiteral("App ") + id, QStringLiteral("1.0.0"), QStringLiteral("/apps/") + id,
        QStringLiteral("TEST-KEY"), QDateTime(QDate(2024, 1, 1), QTime(8, 0)));
}

// Keeps the list's order, so comparing the result checks the sort order as well as the membership.
QStringList idsOf(const QList<InstalledApp> &apps) {
    QStringList ids;
    for (const InstalledApp &app : apps)
        ids << app.appId;
    return ids;
}

} // namespace

class InstalledAppsProviderTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void deliversOnFirstUseAndAfterEveryWrite() {
        // Declared before the database so that it is destroyed after it, and the directory is
        // removed only once the database object is gone.
        QTemporaryDir dir;
        AppDatabase db(dir.filePath(QStringLiteral("dovrek.db")));
        await(db.upsertApp(registration(QStringLiteral("first"))));

        InstalledAppsProvider provider(&db);
        QAbstractItemModelTester tester(provider.model());
        // Attached before the event loop next runs, so the first delivery is counted too.
        QSignalSpy delivered(&provider, &InstalledAppsProvider::delivered);
        QCOMPARE(provider.status(), InstalledAppsProvider::Status::Loading);
        QTRY_COMPARE(delivered.count(), 1);
        QCOMPARE(provider.status(), InstalledAppsProvider::Status::Ready);
        QCOMPARE(idsOf(provider.apps()), QStringList{"first"});

        // `count` is the running total since the spy was attached, not an increment: the initial
        // load is 1, so the first write expects 2. A total also works when the delivery already
        // arrived inside the await() of the write.
        const auto expectDelivery = [&](int count) {
            QTRY_COMPARE(delivered.count(), count);
            QCOMPARE(provider.apps(), await(db.getAllInstalled()));
            QCOMPARE(provider.model()->rowCount(), provider.apps().size());
        };

        await(db.upsertApp(registration(QStringLiteral("second"))));
        expectDelivery(2);
        QCOMPARE(idsOf(provider.apps()), QStringList({"first", "second"}));

        QCOMPARE(await(db.markHasUpdate(QStringLiteral("second"), QStringLiteral("2.0.0"))), 1);
        expectDelivery(3);
        QCOMPARE(provider.updateCount(), 1);
        const InstalledAppsModel *model = provider.model();
        const QModelIndex second = model->index(1);
        QCOMPARE(model->data(second, InstalledAppsModel::HasUpdateRole), QVariant(true));
        QCOMPARE(model->data(second, InstalledAppsModel::LatestVersionRole),
                 QVariant(QStringLiteral("2.0.0")));
        // Row 0 is "first", which was never marked, so the update to "second" must not spill over
        // to it.
        QVERIFY(model->data(model->index(0), InstalledAppsModel::LatestVersionRole).isNull());

        QCOMPARE(await(db.removeApp(QStringLiteral("first"))), 1);
        expectDelivery(4);
        QCOMPARE(idsOf(provider.apps()), QStringList{"second"});

        // Writes that change no row and writes to other tables deliver nothing:
        // a delivery they caused would land before this read's answer.
        QCOMPARE(await(db.markHasUpdate(QStringLiteral("gone"), QStringLiteral("3"))), 0);
        QCOMPARE(await(db.removeApp(QStringLiteral("gone"))), 0);
        CachedContactsCompanion contact;
        contact.userId = QStringLiteral("u");
        contact.displayName = QStringLiteral("Bat");
        contact.email = QStringLiteral("bat@example.test");
        contact.lastSeenAt = QDateTime::currentDateTime();
        await(db.upsertContact(contact));
        await(db.getAllInstalled());
        QCOMPARE(delivered.count(), 4);
    }

    void failureIsShownAndReloadRecovers() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("dovrek.db"));
        QVERIFY(QDir().mkpath(path)); // a directory where the file should be
        // The bad path does not surface here but through the provider's first load.
        AppDatabase db(path);
        InstalledAppsProvider provider(&db);
        QSignalSpy status(&provider, &InstalledAppsProvider::statusChanged);
        QTRY_COMPARE(provider.status(), InstalledAppsProvider::Status::Error);
        QVERIFY(!provider.error().isEmpty());
        QCOMPARE(provider.count(), 0);
        // One signal, for Loading to Error.
        QCOMPARE(status.count(), 1);

        QVERIFY(QDir(path).removeRecursively());
        // Same provider and database objects as before, so a failed open must not be remembered.
        provider.reload();
        QTRY_COMPARE(provider.status(), InstalledAppsProvider::Status::Ready);
        QVERIFY(provider.error().isEmpty());
        // A total of 2 means Error went straight to Ready; a signalled return to Loading would
        // make it 3.
        QCOMPARE(status.count(), 2);
    }

    void goingAwayMidLoadIsHarmless() {
        QTemporaryDir dir;
        auto db = std::make_unique<AppDatabase>(dir.filePath(QStringLiteral("dovrek.db")));
        auto provider = std::make_unique<InstalledAppsProvider>(db.get());
        QCoreApplication::processEvents(); // starts the load
        provider.reset();                  // its load may still be on the worker
        // Runs the event loop, giving a late answer for the destroyed provider its chance to
        // arrive, and stores the one row counted at the end.
        await(db->upsertApp(registration(QStringLiteral("a"))));

        provider = std::make_unique<InstalledAppsProvider>(db.get());
        QCoreApplication::processEvents(); // starts the load
        db.reset(); // waits for the load; its answer may arrive after the database is gone
        QTRY_COMPARE(provider->status(), InstalledAppsProvider::Status::Ready);
        provider->reload(); // nothing to ask any more
        // The row loaded earlier survives a reload that has no database behind it.
        QCOMPARE(provider->count(), 1);
    }
};

QTEST_GUILESS_MAIN(InstalledAppsProviderTest)
#include "InstalledAppsProviderTest.moc"
