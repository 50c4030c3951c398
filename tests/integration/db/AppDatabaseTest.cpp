/*
 * Runs AppDatabase on real SQLite files in temporary directories and checks what it does from two
 * sides: through its own awaited calls, and through RawDb, which reads or alters the same file
 * with plain SQL. Tests that start from an existing file write it with RawDb and close that
 * connection before AppDatabase opens the file with its first statement. Calls meant to fail go
 * through failureOf, which hands back the error's kind, message and SQLite code for checking. Each
 * test works on its own file, so the tests do not depend on each other's rows. The test of locked
 * files also changes the process-wide Config and loads it again at its end.
 */
#include "DbTestSupport.h"

#include "core/config/Config.h"
#include "core/db/AppDatabase.h"
#include "core/db/DatabaseError.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace dovrek;
using namespace dovrek::test;

// Lets the two row types travel as QVariant through addColumn and QFETCH in the tests of invalid
// rows.
Q_DECLARE_METATYPE(dovrek::InstalledAppsCompanion)
Q_DECLARE_METATYPE(dovrek::CachedContactsCompanion)

namespace {

// The tables as sqlite_master keeps them (SQLite drops "IF NOT EXISTS" and
// the semicolon from the stored text).
const QString kInstalledAppsSql = QStringLiteral(
    R"(CREATE TABLE "installed_apps" ("app_id" TEXT NOT NULL, "app_slug" TEXT NOT NULL, "app_name" TEXT NOT NULL, "version" TEXT NOT NULL, "installed_path" TEXT NOT NULL, "license_key" TEXT NOT NULL, "installed_at" INTEGER NOT NULL, "has_update" INTEGER NOT NULL DEFAULT 0 CHECK ("has_update" IN (0, 1)), "latest_version" TEXT NULL, "icon_url" TEXT NULL, PRIMARY KEY ("app_id")))");
// Used both ways: compared with the text SQLite stored, and run as a statement when migration()
// builds an old file. A change in spacing or quoting is enough to fail the comparison.
const QString kCachedContactsSql = QStringLiteral(
    R"(CREATE TABLE "cached_contacts" ("user_id" TEXT NOT NULL, "display_name" TEXT NOT NULL, "email" TEXT NOT NULL, "avatar_url" TEXT NULL, "is_online" INTEGER NOT NULL DEFAULT 0 CHECK ("is_online" IN (0, 1)), "last_seen_at" INTEGER NOT NULL, PRIMARY KEY ("user_id")))");
const QString kCachedMessagesSql = QStringLiteral(
    R"(CREATE TABLE "cached_messages" ("id" TEXT NOT NULL, "peer_id" TEXT NOT NULL, "sender_id" TEXT NOT NULL, "message_text" TEXT NOT NULL, "is_me" INTEGER NOT NULL CHECK ("is_me" IN (0, 1)), "created_at" INTEGER NOT NULL, PRIMARY KEY ("id")))");

// Only compared, never run, as no old file in these tests starts with this table. That is why
// createSqlOf does not know it.
const QString kPendingDownloadsSql = QStringLiteral(
    R"(CREATE TABLE "pending_downloads" ("app_id" TEXT NOT NULL, "app_slug" TEXT NOT NULL, "app_name" TEXT NOT NULL, "version" TEXT NOT NULL, "license_key" TEXT NOT NULL, "checksum_sha256" TEXT NULL, "url" TEXT NOT NULL, "folder" TEXT NOT NULL, "file_name" TEXT NOT NULL, "validator" TEXT NOT NULL, "total_bytes" INTEGER NOT NULL, "started_at" INTEGER NOT NULL, PRIMARY KEY ("app_id")))");

// A name other than the first two gets the messages table, so a new table needs its own branch
// here before a migration row can start with it.
QString createSqlOf(const QString &table) {
    if (table == QLatin1String("installed_apps"))
        return kInstalledAppsSql;
    if (table == QLatin1String("cached_contacts"))
        return kCachedContactsSql;
    return kCachedMessagesSql;
}

// A whole second in local time. The database drops fractions of a second, so only such a value
// comes back equal to what was written.
const QDateTime kNoon(QDate(2024, 5, 17), QTime(12, 0, 0));

// Every text but the version is built from the id, so rows with different ids differ in each of
// them: "app" gives the slug "app-slug" and the key "TEST-KEY-app".
InstalledAppsCompanion registration(const QString &id,
                                    const QString &version = QStringLiteral("1.0.0")) {
    return InstalledAppsCompanion::registration(
        id, id + QStringLiteral("-slug"), QStringLiteral("Тоглоом ") + id, version,
        QStringLiteral("C:\\Apps\\") + id, QStringLiteral("TEST-KEY-") + id, kNoon);
}

// Sets every column, with avatar_url as an explicit NULL. Tests about absent columns build their
// row by hand instead.
CachedContactsCompanion contact(const QString &id, bool online) {
    CachedContactsCompanion row;
    row.userId = id;
    row.displayName = QStringLiteral("Болд ") + id;
    row.email = id + QStringLiteral("@example.test");
    row.avatarUrl = std::nullopt;
    row.isOnline = online;
    row.lastSeenAt = kNoon;
    return row;
}

} // namespace

class AppDatabaseTest : public QObject {
    Q_OBJECT

private:
    // Only names a file, db1.db and then db2.db, and creates nothing, so a test can still check
    // that the file does not exist.
    QString freshPath() { return m_dir.filePath(QStringLiteral("db%1.db").arg(++m_counter)); }
    QTemporaryDir m_dir;
    int m_counter = 0;

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    // The directory comes from a callback, so counting its calls shows when the file is opened:
    // not at construction, once at the first statement, and not again for the second read.
    void newFileOpensLazilyWithFullSchema() {
        QTemporaryDir dir;
        int lookups = 0;
        AppDatabase db([&] {
            ++lookups;
            return dir.path();
        });
        const QString path = dir.filePath(QStringLiteral("dovrek.db"));
        QVERIFY(!QFile::exists(path)); // creating the object touches nothing
        QCOMPARE(lookups, 0);

        QVERIFY(await(db.getAllInstalled()).isEmpty());
        QVERIFY(await(db.getAllCachedContacts()).isEmpty());
        QCOMPARE(lookups, 1); // opened once
        QVERIFY(QFile::exists(path));

        RawDb raw(path);
        QCOMPARE(raw.value(QStringLiteral("PRAGMA user_version")), QStringLiteral("2"));
        // WAL mode is kept in the file itself, so this other connection sees what AppDatabase set.
        QCOMPARE(raw.value(QStringLiteral("PRAGMA journal_mode")), QStringLiteral("wal"));
        // Ordering by rowid gives the tables in the order they were created, so that order is
        // checked together with the exact text.
        QCOMPARE(raw.rows(QStringLiteral(
                     "SELECT name, sql FROM sqlite_master WHERE type = 'table' ORDER BY rowid")),
                 QStringList({QStringLiteral("installed_apps|") + kInstalledAppsSql,
                              QStringLiteral("cached_contacts|") + kCachedContactsSql,
                              QStringLiteral("cached_messages|") + kCachedMessagesSql,
                              QStringLiteral("pending_downloads|") + kPendingDownloadsSql}));
        // Only the primary keys' own indexes; no triggers or views.
        QCOMPARE(
            raw.value(QStringLiteral(
                "SELECT count(*) FROM sqlite_master WHERE sql IS NOT NULL AND type != 'table'")),
            QStringLiteral("0"));
    }

    // Each row gives the user_version of an old file, the tables it has and the tables it must
    // have after opening, in order of creation.
    void migration_data() {
        QTest::addColumn<int>("version");
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("after");
        const QString apps = QStringLiteral("installed_apps");
        const QString contacts = QStringLiteral("cached_contacts");
        const QString messages = QStringLiteral("cached_messages");
        // Downloads to continue have a table of their own, made whenever missing.
        const QString pending = QStringLiteral("pending_downloads");
        QTest::newRow("version 1 gains the cache tables")
            << 1 << QStringList{apps} << QStringList{apps, contacts, messages, pending};
        // Version 1 with one cache table already there is what an interrupted upgrade leaves.
        // Creating that table again must not fail, and the missing one must still be made.
        QTest::newRow("halfway upgrade is repaired")
            << 1 << QStringList{apps, contacts} << QStringList{apps, contacts, messages, pending};
        // The number already says 2, so the missing cache tables are not looked for. The downloads
        // table is made regardless of that.
        QTest::newRow("version 2 gains only the downloads table")
            << 2 << QStringList{apps} << QStringList{apps, pending};
        // With a number above the current one even the downloads table is not made. The version
        // still ends as 2, because migration() checks that for every row.
        QTest::newRow("newer version creates nothing")
            << 7 << QStringList{apps} << QStringList{apps};
        QTest::newRow("negative version counts as older")
            << -1 << QStringList{apps} << QStringList{apps, contacts, messages, pending};
    }

    void migration() {
        QFETCH(int, version);
        QFETCH(QStringList, before);
        QFETCH(QStringList, after);
        const QString path = freshPath();
        // Holds the schema before the upgrade. It is declared outside the block because the
        // connection that reads it must close before AppDatabase opens the file.
        QStringList kept;
        {
            RawDb raw(path);
            for (const QString &table : before)
                raw.mustExec(createSqlOf(table));
            raw.mustExec(QStringLiteral(
                "INSERT INTO installed_apps VALUES ('a1', 'one', 'One', '2.0', '/apps/one', "
                "'TEST-KEY', 1700000000, 1, '2.1', 'https://icons.test/one.png')"));
            // This insert needs the table to exist, so it runs only for the row that starts with
            // it.
            if (before.contains(QStringLiteral("cached_contacts")))
                raw.mustExec(QStringLiteral(
                    "INSERT INTO cached_contacts VALUES ('u1', 'Bat', 'b@x.test', NULL, 1, 5)"));
            raw.mustExec(QStringLiteral("PRAGMA user_version = %1").arg(version));
            kept = raw.rows(QStringLiteral("SELECT name, sql FROM sqlite_master ORDER BY rowid"));
        }

        AppDatabase db(path);
        // The first read opens the file and so runs the upgrade. It also shows that the row
        // written before is still readable afterwards.
        const QList<InstalledApp> apps = await(db.getAllInstalled());
        QCOMPARE(apps.size(), 1);
        QCOMPARE(apps[0].appId, QStringLiteral("a1"));
        QCOMPARE(apps[0].latestVersion, std::optional<QString>(QStringLiteral("2.1")));
        QCOMPARE(apps[0].iconUrl,
                 std::optional<QString>(QStringLiteral("https://icons.test/one.png")));

        RawDb raw(path);
        QCOMPARE(raw.value(QStringLiteral("PRAGMA user_version")), QStringLiteral("2"));
        QCOMPARE(raw.rows(QStringLiteral(
                     "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY rowid")),
                 after);
        const QStringList now =
            raw.rows(QStringLiteral("SELECT name, sql FROM sqlite_master ORDER BY rowid"));
        // New tables come after the old ones in rowid order, so the first entries must equal the
        // earlier list exactly, text included.
        QCOMPARE(now.mid(0, kept.size()), kept); // what was there is untouched
        if (before.contains(QStringLiteral("cached_contacts")))
            QCOMPARE(await(db.getAllCachedContacts()).size(), 1);
    }

    void booleanColumnsRefuseOtherValues_data() {
        QTest::addColumn<QString>("insert");
        QTest::newRow("has_update 2") << QStringLiteral(
            "INSERT INTO installed_apps VALUES ('a', 's', 'n', 'v', 'p', 'k', 1, 2, NULL, NULL)");
        QTest::newRow("has_update -1") << QStringLiteral(
            "INSERT INTO installed_apps VALUES ('a', 's', 'n', 'v', 'p', 'k', 1, -1, NULL, NULL)");
        QTest::newRow("is_online 2")
            << QStringLiteral("INSERT INTO cached_contacts VALUES ('u', 'n', 'e', NULL, 2, 1)");
        QTest::newRow("is_me 2") << QStringLiteral(
            "INSERT INTO cached_messages VALUES ('m', 'p', 's', 't', 2, 1)");
    }

    void booleanColumnsRefuseOtherValues() {
        QFETCH(QString, insert);
        const QString path = freshPath();
        AppDatabase db(path);
        // The result does not matter. The call makes AppDatabase create the tables that the raw
        // insert needs.
        await(db.getAllInstalled());
        RawDb raw(path);
        // The extended code names the CHECK constraint, so a refusal for another reason, such as a
        // NULL or a duplicate key, would not pass.
        QCOMPARE(raw.exec(insert), SQLITE_CONSTRAINT_CHECK);
    }

    void registeringTwiceOverwritesAndKeepsIcon() {
        const QString path = freshPath();
        AppDatabase db(path);
        await(db.upsertApp(registration(QStringLiteral("app"), QStringLiteral("1.0.0"))));
        // The call returns the number of rows it changed. It sets the flag and the latest version,
        // which the second registration has to clear again.
        QCOMPARE(await(db.markHasUpdate(QStringLiteral("app"), QStringLiteral("1.2.0"))), 1);
        // A registration brings no icon, so one is written straight into the file. It must survive
        // the next registration.
        RawDb(path).mustExec(
            QStringLiteral("UPDATE installed_apps SET icon_url = 'https://icons.test/a.png'"));

        // Every value except the id differs from the first registration, so a column that was not
        // overwritten would show in the comparison.
        InstalledAppsCompanion second = InstalledAppsCompanion::registration(
            QStringLiteral("app"), QStringLiteral("new-slug"), QStringLiteral("New name"),
            QStringLiteral("1.2.0"), QStringLiteral("D:\\Other"), QStringLiteral("TEST-KEY-2"),
            kNoon.addDays(1));
        await(db.upsertApp(second));

        const QList<InstalledApp> all = await(db.getAllInstalled());
        QCOMPARE(all.size(), 1);
        InstalledApp expected{QStringLiteral("app"),
                              QStringLiteral("new-slug"),
                              QStringLiteral("New name"),
                              QStringLiteral("1.2.0"),
                              QStringLiteral("D:\\Other"),
                              QStringLiteral("TEST-KEY-2"),
                              kNoon.addDays(1),
                              false,
                              std::nullopt,
                              QStringLiteral("https://icons.test/a.png")};
        QVERIFY(all[0] == expected);
        QVERIFY(await(db.getInstalledApp(QStringLiteral("app"))) == expected);
        // Looks at the stored values themselves: the flag is back to 0 and the latest version is a
        // true NULL rather than an empty text.
        QCOMPARE(RawDb(path).value(
                     QStringLiteral("SELECT has_update, latest_version FROM installed_apps")),
                 QStringLiteral("0|NULL"));
    }

    void missingIdsChangeNothing() {
        AppDatabase db(freshPath());
        await(db.upsertApp(registration(QStringLiteral("a"))));
        // Attached after the first insert, so the count starts at zero and shows only what the
        // calls below announce.
        QSignalSpy changed(&db, &AppDatabase::installedAppsChanged);
        QCOMPARE(await(db.markHasUpdate(QStringLiteral("nope"), QStringLiteral("9"))), 0);
        QCOMPARE(await(db.removeApp(QStringLiteral("A"))), 0); // ids compare case-sensitively
        QCOMPARE(await(db.forgetContact(QStringLiteral("nope"))), 0);
        QVERIFY(!await(db.getInstalledApp(QStringLiteral("nope"))));
        QVERIFY(!await(db.getCachedContact(QStringLiteral("nope"))));
        QCOMPARE(changed.count(), 0);
        QCOMPARE(await(db.getAllInstalled()).size(), 1);

        QCOMPARE(await(db.removeApp(QStringLiteral("a"))), 1);
        // One removed row gives one signal, which also proves that the spy works and that the zero
        // above means something.
        QCOMPARE(changed.count(), 1);
        QVERIFY(await(db.getAllInstalled()).isEmpty());
    }

    void dateTimesKeepWholeSeconds_data() {
        QTest::addColumn<QDateTime>("written");
        QTest::addColumn<QDateTime>("readBack");
        QTest::addColumn<qint64>("stored");
        const QDateTime noon750(QDate(2024, 5, 17), QTime(12, 0, 0, 750));
        QTest::newRow("12:00:00.750") << noon750 << kNoon << kNoon.toSecsSinceEpoch();
        // -1750 ms is -1.75 s and is stored as -2, the second it falls in. Cutting towards zero
        // would give -1, one second too late.
        const QDateTime before1970 = QDateTime::fromMSecsSinceEpoch(-1750);
        QTest::newRow("before 1970")
            << before1970 << QDateTime::fromSecsSinceEpoch(-2) << qint64(-2);
        // QDateTime compares moments and not clock readings, so the UTC value equals the local one
        // read back. The local time spec is checked separately.
        const QDateTime utc(QDate(2030, 1, 2), QTime(3, 4, 5, 999), Qt::UTC);
        QTest::newRow("UTC input") << utc << QDateTime(QDate(2030, 1, 2), QTime(3, 4, 5), Qt::UTC)
                                   << utc.toSecsSinceEpoch();
    }

    void dateTimesKeepWholeSeconds() {
        QFETCH(QDateTime, written);
        QFETCH(QDateTime, readBack);
        QFETCH(qint64, stored);
        const QString path = freshPath();
        AppDatabase db(path);
        InstalledAppsCompanion row = registration(QStringLiteral("t"));
        // The same moment goes through both tables, so installed_at and last_seen_at are held to
        // the same rounding.
        row.installedAt = written;
        await(db.upsertApp(row));
        CachedContactsCompanion friendRow = contact(QStringLiteral("u"), true);
        friendRow.lastSeenAt = written;
        await(db.upsertContact(friendRow));

        const InstalledApp app = *await(db.getInstalledApp(QStringLiteral("t")));
        QCOMPARE(app.installedAt, readBack);
        QCOMPARE(app.installedAt.timeSpec(), Qt::LocalTime);
        QCOMPARE(await(db.getCachedContact(QStringLiteral("u")))->lastSeenAt, readBack);
        // typeof shows how the value is kept: the row before 1970 must read "integer|-2", not a
        // text or a real number.
        QCOMPARE(RawDb(path).value(QStringLiteral(
                     "SELECT typeof(installed_at) || '|' || installed_at FROM installed_apps")),
                 QStringLiteral("integer|%1").arg(stored));
    }

    void invalidRowsAreRejectedBeforeAnySql_data() {
        // Chooses which of the two rows is written. The other one is only a filler, as each data
        // row must supply every column.
        QTest::addColumn<bool>("contactRow");
        QTest::addColumn<InstalledAppsCompanion>("app");
        QTest::addColumn<CachedContactsCompanion>("person");
        QTest::addColumn<QStringList>("named");
        QTest::addColumn<QStringList>("notNamed");

        InstalledAppsCompanion empty;
        // Nothing is set, so every column that needs a value must be named in one message.
        // has_update has a default and the last two columns may be NULL, so those three are not
        // reported.
        QTest::newRow("empty app row")
            << false << empty << CachedContactsCompanion{}
            << QStringList{"app_id",         "app_slug",    "app_name",    "version",
                           "installed_path", "license_key", "installed_at"}
            << QStringList{"has_update", "latest_version", "icon_url"};

        // Starts from a valid row and spoils four columns in different ways, so the untouched ones
        // must stay out of the message.
        InstalledAppsCompanion missingKey = registration(QStringLiteral("a"));
        // Absent means the column is left out of the statement, while nullopt means an explicit
        // NULL. Both are refused for a column that needs a value.
        missingKey.licenseKey = ColumnValue<QString>::absent();
        missingKey.appSlug = std::nullopt;
        // Left out, this flag would take its default of 0. An explicit NULL does not fall back to
        // the default, so it is refused.
        missingKey.hasUpdate = std::nullopt;
        missingKey.installedAt = QDateTime();
        QTest::newRow("absent key, null slug, null flag, invalid time")
            << false << missingKey << CachedContactsCompanion{}
            << QStringList{"license_key", "app_slug", "has_update", "installed_at"}
            << QStringList{"app_id", "app_name", "latest_version"};

        // email and last_seen_at are never set, while the name and the flag are explicit NULLs.
        // The missing avatar_url is allowed.
        CachedContactsCompanion person;
        person.userId = QStringLiteral("u");
        person.displayName = std::nullopt;
        person.isOnline = std::nullopt;
        QTest::newRow("contact row")
            << true << InstalledAppsCompanion{} << person
            << QStringList{"display_name", "email", "last_seen_at", "is_online"}
            << QStringList{"user_id", "avatar_url"};
    }

    void invalidRowsAreRejectedBeforeAnySql() {
        QFETCH(bool, contactRow);
        QFETCH(InstalledAppsCompanion, app);
        QFETCH(CachedContactsCompanion, person);
        QFETCH(QStringList, named);
        QFETCH(QStringList, notNamed);
        const QString path = freshPath();
        AppDatabase db(path);
        QSignalSpy changed(&db, &AppDatabase::installedAppsChanged);

        const std::optional<Failure> failure =
            contactRow ? failureOf(db.upsertContact(person)) : failureOf(db.upsertApp(app));
        QVERIFY(failure);
        QCOMPARE(failure->kind, Error::Kind::Validation);
        for (const QString &column : named)
            QVERIFY2(failure->message.contains(column),
                     qPrintable(failure->message + " lacks " + column));
        // With the space in front, a name counts only where a word starts, not as the tail of a
        // longer word.
        for (const QString &column : notNamed)
            QVERIFY2(!failure->message.contains(QLatin1Char(' ') + column),
                     qPrintable(failure->message + " names " + column));
        QVERIFY(!QFile::exists(path)); // no SQL ran, not even the opening
        QCOMPARE(changed.count(), 0);
    }

    void nullableColumnsAcceptNull() {
        AppDatabase db(freshPath());
        InstalledAppsCompanion row = registration(QStringLiteral("n"));
        row.iconUrl = std::nullopt;
        await(db.upsertApp(row));
        QCOMPARE(await(db.getInstalledApp(QStringLiteral("n")))->iconUrl, std::nullopt);

        // The column left out of is_online comes back as false through its default of 0, and
        // avatar_url comes back as NULL.
        CachedContactsCompanion minimal; // avatar_url and is_online absent
        minimal.userId = QStringLiteral("u");
        minimal.displayName = QString(); // empty text is a value, not NULL
        minimal.email = QStringLiteral("e");
        minimal.lastSeenAt = kNoon;
        await(db.upsertContact(minimal));
        const CachedContact stored = *await(db.getCachedContact(QStringLiteral("u")));
        QCOMPARE(stored, (CachedContact{QStringLiteral("u"), QString(), QStringLiteral("e"),
                                        std::nullopt, false, kNoon}));

        CachedContactsCompanion update = contact(QStringLiteral("u"), true);
        update.avatarUrl = QStringLiteral("https://a.test/u.png");
        await(db.upsertContact(update));
        const QList<CachedContact> all = await(db.getAllCachedContacts());
        // The id is the same as before, so the write replaces the values of that row and adds
        // none.
        QCOMPARE(all.size(), 1);
        QCOMPARE(all[0].isOnline, true);
        QCOMPARE(all[0].avatarUrl, std::optional<QString>(QStringLiteral("https://a.test/u.png")));
    }

    // Each row holds one value that cannot be read as its column's type, plus the column that the
    // error must name. The other values are valid, so nothing else can cause the failure.
    void unreadableRowsFailTyped_data() {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("values");
        QTest::addColumn<QString>("column");
        QTest::newRow("NULL name") << "installed_apps"
                                   << "'a', 's', NULL, 'v', 'p', 'k', 1, 0, NULL, NULL"
                                   << "app_name";
        QTest::newRow("blob slug") << "installed_apps"
                                   << "'a', x'00ff', 'n', 'v', 'p', 'k', 1, 0, NULL, NULL"
                                   << "app_slug";
        QTest::newRow("text time") << "installed_apps"
                                   << "'a', 's', 'n', 'v', 'p', 'k', 'yesterday', 0, NULL, NULL"
                                   << "installed_at";
        // 1.5 is a number but not a whole one, so it is refused rather than rounded.
        QTest::newRow("real time") << "installed_apps"
                                   << "'a', 's', 'n', 'v', 'p', 'k', 1.5, 0, NULL, NULL"
                                   << "installed_at";
        // This is the largest 64-bit integer. It is a valid INTEGER, but QDateTime counts
        // milliseconds in 64 bits, and a thousand times this value does not fit.
        QTest::newRow("time out of range")
            << "installed_apps"
            << "'a', 's', 'n', 'v', 'p', 'k', 9223372036854775807, 0, NULL, NULL"
            << "installed_at";
        QTest::newRow("flag 2") << "installed_apps"
                                << "'a', 's', 'n', 'v', 'p', 'k', 1, 2, NULL, NULL"
                                << "has_update";
        // This column may be NULL, but 3 is neither NULL nor text, so it is refused and not turned
        // into "3".
        QTest::newRow("number as latest") << "installed_apps"
                                          << "'a', 's', 'n', 'v', 'p', 'k', 1, 0, 3, NULL"
                                          << "latest_version";
        QTest::newRow("NULL key") << "installed_apps"
                                  << "'a', 's', 'n', 'v', 'p', NULL, 1, 0, NULL, NULL"
                                  << "license_key";
        QTest::newRow("contact online 'yes'") << "cached_contacts"
                                              << "'u', 'n', 'e', NULL, 'yes', 1"
                                              << "is_online";
        QTest::newRow("contact NULL email") << "cached_contacts"
                                            << "'u', 'n', NULL, NULL, 1, 1"
                                            << "email";
    }

    void unreadableRowsFailTyped() {
        QFETCH(QString, table);
        QFETCH(QString, values);
        QFETCH(QString, column);
        const QString path = freshPath();
        {
            // A file rewritten by another tool: same names, no types or constraints.
            RawDb raw(path);
            // Columns without a type keep each value as it is written. A TEXT column would turn 3
            // into '3' on insert, and the CHECK would refuse a flag of 2, so these rows could not
            // be stored in the usual tables.
            raw.mustExec(QStringLiteral(
                "CREATE TABLE installed_apps (app_id PRIMARY KEY, app_slug, app_name, version, "
                "installed_path, license_key, installed_at, has_update, latest_version, "
                "icon_url)"));
            raw.mustExec(
                QStringLiteral("CREATE TABLE cached_contacts (user_id PRIMARY KEY, "
                               "display_name, email, avatar_url, is_online, last_seen_at)"));
            // Marks the file as current, so AppDatabase leaves the two tables as they are.
            raw.mustExec(QStringLiteral("PRAGMA user_version = 2"));
            raw.mustExec(QStringLiteral("INSERT INTO %1 VALUES (%2)").arg(table, values));
        }
        AppDatabase db(path);
        const bool apps = table == QLatin1String("installed_apps");
        const std::optional<Failure> all =
            apps ? failureOf(db.getAllInstalled()) : failureOf(db.getAllCachedContacts());
        // The single read asks for the ids used in the data rows, 'a' for apps and 'u' for
        // contacts. Without a match it would return nothing instead of failing.
        const std::optional<Failure> one =
            apps ? failureOf(db.getInstalledApp(QStringLiteral("a")))
                 : failureOf(db.getCachedContact(QStringLiteral("u")));
        // A bad row fails the whole list just as it fails the single read; it is not skipped
        // silently.
        for (const auto &failure : {all, one}) {
            QVERIFY(failure);
            QCOMPARE(failure->kind, Error::Kind::Database);
            QVERIFY2(failure->message.contains(column), qPrintable(failure->message));
            QVERIFY2(failure->message.contains(table), qPrintable(failure->message));
        }
        // The database keeps working.
        QCOMPARE(await(db.removeApp(QStringLiteral("zzz"))), 0);
    }

    void forgettingAContactTakesItsMessagesOnly() {
        const QString path = freshPath();
        AppDatabase db(path);
        await(db.upsertContact(contact(QStringLiteral("a"), true)));
        await(db.upsertContact(contact(QStringLiteral("b"), false)));
        RawDb raw(path);
        // m1 and m2 belong to peer 'a', m3 to 'b' and m4 to 'A'. Ownership goes by peer_id, so m2
        // counts as a's although it was sent by 'me'.
        raw.mustExec(
            QStringLiteral("INSERT INTO cached_messages VALUES ('m1', 'a', 'a', 'сайн уу', 0, 1), "
                           "('m2', 'a', 'me', 'hi', 1, 2), ('m3', 'b', 'b', 'yo', 0, 3), ('m4', "
                           "'A', 'A', 'x', 0, 4)"));
        const QString messages = QStringLiteral("SELECT id FROM cached_messages ORDER BY id");

        // The result counts contact rows only: two messages go as well, yet it is 1.
        QCOMPARE(await(db.forgetContact(QStringLiteral("a"))), 1);
        QCOMPARE(raw.rows(messages), QStringList({"m3", "m4"})); // ids compare case-sensitively
        QVERIFY(!await(db.getCachedContact(QStringLiteral("a"))));
        QVERIFY(await(db.getCachedContact(QStringLiteral("b"))));

        // Messages of a peer no longer cached go as well.
        raw.mustExec(QStringLiteral("DELETE FROM cached_contacts WHERE user_id = 'b'"));
        // No contact row is left to delete, so the result is 0, but m3 is removed all the same.
        QCOMPARE(await(db.forgetContact(QStringLiteral("b"))), 0);
        QCOMPARE(raw.rows(messages), QStringList({"m4"}));
    }

    // What one action writes is one transaction: a statement that fails half
    // way leaves none of it, and the next action runs as usual.
    void actionsWriteAllOrNothing() {
        const QString path = freshPath();
        AppDatabase db(path);
        await(db.upsertContacts({contact(QStringLiteral("kept"), false)}));
        RawDb raw(path);
        raw.mustExec(QStringLiteral("INSERT INTO cached_messages VALUES ('m1', 'kept', 'kept', "
                                    "'x', 0, 1)"));
        // Triggers are stored in the file, so they also fire for AppDatabase's own connection.
        // RAISE(ABORT) undoes only the statement that failed and leaves the transaction open, so
        // earlier rows disappear only if AppDatabase rolls back.
        raw.mustExec(QStringLiteral(
            "CREATE TRIGGER refuse_bad BEFORE INSERT ON cached_contacts WHEN NEW.user_id = 'bad' "
            "BEGIN SELECT RAISE(ABORT, 'refused'); END; "
            "CREATE TRIGGER refuse_forget BEFORE DELETE ON cached_messages "
            "BEGIN SELECT RAISE(ABORT, 'refused'); END;"));
        const QString stored =
            QStringLiteral("SELECT user_id, is_online FROM cached_contacts ORDER BY user_id");

        // The bad row is last, so the two before it have already been written when it fails.
        // Afterwards "kept" must still be offline and "new" must not exist.
        QVERIFY(failureOf(db.upsertContacts({contact(QStringLiteral("kept"), true),
                                             contact(QStringLiteral("new"), true),
                                             contact(QStringLiteral("bad"), true)})));
        QCOMPARE(raw.rows(stored), QStringList({"kept|0"}));
        // The contact row went first; the refused message removal takes it back.
        QVERIFY(failureOf(db.forgetContact(QStringLiteral("kept"))));
        QCOMPARE(raw.rows(stored), QStringList({"kept|0"}));

        raw.mustExec(QStringLiteral("DROP TRIGGER refuse_bad; DROP TRIGGER refuse_forget;"));
        // Without the triggers a similar list goes through, and the result counts both rows, the
        // changed one and the new one. This also shows that the failed actions left no transaction
        // open.
        QCOMPARE(await(db.upsertContacts({contact(QStringLiteral("kept"), true),
                                          contact(QStringLiteral("new"), false)})),
                 2);
        QCOMPARE(raw.rows(stored), QStringList({"kept|1", "new|0"}));
        QCOMPARE(await(db.forgetContact(QStringLiteral("kept"))), 1);
        QCOMPARE(raw.rows(QStringLiteral("SELECT count(*) FROM cached_messages")),
                 QStringList({"0"}));
    }

    void valuesAreBoundNotSpliced() {
        const QString path = freshPath();
        AppDatabase db(path);
        // Pasted into SQL text, this id would end its literal at the quote and start a second
        // statement. As a bound value it is stored and found again character by character.
        const QString hostile = QStringLiteral("x'); DROP TABLE installed_apps; --\"");
        await(db.upsertApp(registration(hostile)));
        // Exactly one row changes and the text ends up as the version, so it was not taken as part
        // of the condition.
        QCOMPARE(await(db.markHasUpdate(hostile, QStringLiteral("' OR 1=1 --"))), 1);
        const InstalledApp app = *await(db.getInstalledApp(hostile));
        QCOMPARE(app.appId, hostile);
        QCOMPARE(app.latestVersion, std::optional<QString>(QStringLiteral("' OR 1=1 --")));
        QCOMPARE(await(db.removeApp(hostile)), 1);
        // All four tables of the schema are still there.
        QCOMPARE(RawDb(path).value(
                     QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table'")),
                 QStringLiteral("4"));
    }

    void statementsRunInIssueOrder() {
        AppDatabase db(freshPath());
        // Issued back to back before the file is even open: they queue behind
        // the opening and run in order, so the last read sees every write.
        std::vector<QCoro::Task<>> writes;
        // A QCoro task starts when it is called, so this loop already issues all forty writes. The
        // tasks are kept so that they can be awaited at the end.
        for (int i = 0; i < 40; ++i)
            writes.push_back(db.upsertApp(registration(QStringLiteral("app%1").arg(i))));
        QCoro::Task<int> removal = db.removeApp(QStringLiteral("app7"));
        QCoro::Task<int> mark = db.markHasUpdate(QStringLiteral("app8"), QStringLiteral("2"));
        QCoro::Task<QList<InstalledApp>> read = db.getAllInstalled();

        // The last call is awaited first. Of app0 to app39 only app7 is gone, which leaves 39, and
        // only app8 carries the update flag.
        const QList<InstalledApp> apps = await(std::move(read));
        QCOMPARE(apps.size(), 39);
        for (const InstalledApp &app : apps)
            QCOMPARE(app.hasUpdate, app.appId == QLatin1String("app8"));
        QCOMPARE(await(std::move(removal)), 1);
        QCOMPARE(await(std::move(mark)), 1);
        // Awaiting the writes brings out any error they ended with, which would otherwise go
        // unnoticed.
        for (auto &write : writes)
            await(std::move(write));
    }

    void unopenableFileFailsTypedAndRecovers_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("path is a directory") << "directory";
        QTest::newRow("parent directory missing") << "missing-parent";
        QTest::newRow("no application-support directory") << "no-directory";
    }

    void unopenableFileFailsTypedAndRecovers() {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("dovrek.db"));
        // The lookup captures this flag by reference, so clearing it later makes the same
        // AppDatabase find its directory.
        bool lookupFails = false;
        std::unique_ptr<AppDatabase> db;
        if (kind == QLatin1String("directory")) {
            QVERIFY(QDir().mkpath(path));
            db = std::make_unique<AppDatabase>(path);
        } else if (kind == QLatin1String("missing-parent")) {
            db = std::make_unique<AppDatabase>(dir.filePath(QStringLiteral("sub/dovrek.db")));
        } else {
            lookupFails = true;
            db =
                std::make_unique<AppDatabase>([&] { return lookupFails ? QString() : dir.path(); });
        }

        // The second attempt must fail in the same way, which shows that the first one left no
        // half-open connection behind.
        for (int attempt = 0; attempt < 2; ++attempt) {
            const std::optional<Failure> failure = failureOf(db->getAllInstalled());
            QVERIFY(failure);
            QCOMPARE(failure->kind, Error::Kind::Database);
            QVERIFY(!failure->message.isEmpty());
            // The code is set for all three causes, even where the directory lookup gives SQLite
            // no path to work with.
            QVERIFY(failure->sqliteCode != 0);
        }
        // Each branch removes its own cause while the AppDatabase object stays the same, so the
        // success below is a recovery and not a fresh start.
        if (kind == QLatin1String("directory")) {
            QVERIFY(QDir(path).removeRecursively());
        } else if (kind == QLatin1String("missing-parent")) {
            QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("sub")));
        } else {
            lookupFails = false;
        }
        // Nothing is remembered: once the cause is gone the next statement opens the file.
        await(db->upsertApp(registration(QStringLiteral("ok"))));
        QCOMPARE(await(db->getAllInstalled()).size(), 1);
    }

    void lockedFileWaitsThenFails() {
        // Works on a copy, which takes effect only when it is handed to setInstance. That has to
        // happen before the database opens, as the first write does that.
        Config config = Config::instance();
        config.timings.databaseBusyTimeout = std::chrono::milliseconds(300);
        Config::setInstance(config);
        const QString path = freshPath();
        AppDatabase db(path);
        // Opens the file and creates the tables before the lock is taken, so the failure below
        // comes from the write itself.
        await(db.upsertApp(registration(QStringLiteral("a"))));

        RawDb other(path); // another process writing
        other.mustExec(QStringLiteral("BEGIN EXCLUSIVE"));
        const std::optional<Failure> failure =
            failureOf(db.upsertApp(registration(QStringLiteral("b"))));
        QVERIFY(failure);
        QCOMPARE(failure->kind, Error::Kind::Database);
        // The low byte of an extended code is the primary one. SQLITE_BUSY_SNAPSHOT, for example,
        // is 517, and 517 & 0xff is 5, which is SQLITE_BUSY.
        QCOMPARE(failure->sqliteCode & 0xff, SQLITE_BUSY);
        QVERIFY2(failure->message.contains(QLatin1String("locked")), qPrintable(failure->message));
        other.mustExec(QStringLiteral("COMMIT"));

        // A lock released within the timeout is waited out.
        config.timings.databaseBusyTimeout = std::chrono::milliseconds(10'000);
        Config::setInstance(config);
        // A new object, so its connection opens after the longer timeout was set.
        AppDatabase patient(path);
        // Only "a" is there, as the write of "b" failed. The read also gets the opening done
        // before the lock is taken again.
        QCOMPARE(await(patient.getAllInstalled()).size(), 1);
        other.mustExec(QStringLiteral("BEGIN EXCLUSIVE"));
        // The timer needs the event loop, which runs while the next line awaits. If the wait for
        // the lock blocked this thread, the COMMIT could not run and the write would fail after
        // its ten seconds.
        QTimer::singleShot(100, [&] { other.mustExec(QStringLiteral("COMMIT")); });
        await(patient.upsertApp(registration(QStringLiteral("c"))));
        QCOMPARE(await(patient.getAllInstalled()).size(), 2);
        // Config is shared by the whole process, so the shortened and lengthened timeouts are
        // dropped here.
        Config::setInstance(Config::load());
    }
};

QTEST_GUILESS_MAIN(AppDatabaseTest)
#include "AppDatabaseTest.moc"
