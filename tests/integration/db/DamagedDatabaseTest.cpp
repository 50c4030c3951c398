#include "DbTestSupport.h"
#include "PrivateMounts.h"

#include "core/db/AppDatabase.h"
#include "shared/providers/LocalDataNotice.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace dovrek;
using namespace dovrek::test;

namespace {

const QDateTime kNoon(QDate(2024, 5, 17), QTime(12, 0, 0));

InstalledAppsCompanion registration(const QString &id) {
    return InstalledAppsCompanion::registration(
        id, id + QStringLiteral("-slug"), id, QStringLiteral("1.0.0"),
        QStringLiteral("/apps/") + id, QStringLiteral("KEY"), kNoon);
}

CachedContactsCompanion friendRow(const QString &id) {
    CachedContactsCompanion row;
    row.userId = id;
    row.displayName = QStringLiteral("Болд ") + id;
    row.email = id + QStringLiteral("@example.test");
    row.avatarUrl = std::nullopt;
    row.isOnline = true;
    row.lastSeenAt = kNoon;
    return row;
}

QByteArray readAll(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeAll(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// A real database with an installed app, closed cleanly.
void makeDatabase(const QString &path) {
    AppDatabase db(path);
    await(db.upsertApp(registration(QStringLiteral("kept"))));
}

} // namespace

// The local database when the user's machine fails: a damaged file is set
// aside and a new one made; a file that cannot be written keeps the session
// working from memory. Real files throughout.
class DamagedDatabaseTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    int m_counter = 0;

    QString freshFolder() {
        const QString folder = m_dir.filePath(QStringLiteral("case%1").arg(++m_counter));
        return QDir().mkpath(folder) ? folder : QString();
    }

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void damagedFileIsSetAside_data() {
        QTest::addColumn<QString>("damage");
        QTest::newRow("not a database") << "garbage";
        QTest::newRow("fails the quick check") << "page";
    }
    void damagedFileIsSetAside() {
        QFETCH(QString, damage);
        const QString folder = freshFolder();
        const QString path = QDir(folder).filePath(AppDatabase::fileName());
        QByteArray damaged(8192, 'x');
        if (damage == QLatin1String("page")) {
            {
                RawDb raw(path);
                raw.mustExec("CREATE TABLE t (x TEXT)");
                for (int i = 0; i < 200; ++i)
                    raw.mustExec(QStringLiteral("INSERT INTO t VALUES ('%1')")
                                     .arg(QString(300, QLatin1Char(char('a' + i % 26)))));
            }
            damaged = readAll(path);
            QVERIFY(damaged.size() > 4 * 4096);
            // The header stays, a page of the table is overwritten.
            for (qsizetype i = 2 * 4096 + 100; i < 3 * 4096; ++i)
                damaged[i] = char(0xA5);
        }
        QVERIFY(writeAll(path, damaged));

        AppDatabase db(path);
        LocalDataNotice notice(&db, nullptr);
        QSignalSpy told(&notice, &LocalDataNotice::changed);
        QVERIFY(notice.text().isEmpty());
        // The first statement opens the file, and works.
        await(db.upsertApp(registration(QStringLiteral("new"))));
        QCOMPARE(await(db.getAllInstalled()).size(), 1);
        QCOMPARE(db.condition(), AppDatabase::Condition::Reset);
        QTRY_COMPARE(told.size(), 1);
        QCOMPARE(notice.text(), LocalDataNotice::kReset);

        // The damaged file is kept beside it, as it was.
        const QString aside = db.setAsidePath();
        QVERIFY2(QFileInfo(aside).fileName().startsWith("dovrek.db.damaged-20"), qPrintable(aside));
        QVERIFY(aside.endsWith('Z'));
        QCOMPARE(readAll(aside), damaged);
        QCOMPARE(QDir(folder).entryList({"dovrek.db.damaged-*"}, QDir::Files),
                 QStringList{QFileInfo(aside).fileName()});

        // The new file is whole; the next start finds nothing to say.
        RawDb raw(path);
        QCOMPARE(raw.value("PRAGMA integrity_check"), QStringLiteral("ok"));
        QCOMPARE(raw.value("PRAGMA user_version"), QStringLiteral("2"));
        AppDatabase again(path);
        QCOMPARE(await(again.getAllInstalled()).size(), 1);
        QCOMPARE(again.condition(), AppDatabase::Condition::Normal);
    }

    // Read-only between two starts: the library is read, the friends the
    // backend sends are kept in memory, nothing reaches (or leaves) the file.
    void readOnlyFolderKeepsTheSessionInMemory() {
        if (!PrivateMounts::entered())
            QSKIP(qPrintable(PrivateMounts::whyNot()));
        const QString folder = freshFolder();
        const QString path = QDir(folder).filePath(AppDatabase::fileName());
        makeDatabase(path);
        const QByteArray before = readAll(path);
        QVERIFY(PrivateMounts::mountReadOnly(folder));

        AppDatabase db(path);
        LocalDataNotice notice(&db, nullptr);
        QCOMPARE(await(db.getAllInstalled()).first().appId, QStringLiteral("kept"));
        QCOMPARE(db.condition(), AppDatabase::Condition::Unsaved);
        await(db.upsertContact(friendRow(QStringLiteral("f1"))));
        await(db.upsertContact(friendRow(QStringLiteral("f2"))));
        QCOMPARE(await(db.getAllCachedContacts()).size(), 2);
        await(db.upsertApp(registration(QStringLiteral("installed-now"))));
        QCOMPARE(await(db.getAllInstalled()).size(), 2);
        QTRY_COMPARE(notice.text(), LocalDataNotice::kUnsaved);

        QVERIFY(PrivateMounts::unmount(folder));
        QCOMPARE(readAll(path), before);
        QVERIFY(QDir(folder).entryList({"*.damaged-*"}).isEmpty());
    }

    // The disk fills up while the client runs: the write that fails and all
    // after it land in memory, with what the file held.
    void fullDiskMidSessionGoesOnInMemory() {
        if (!PrivateMounts::entered())
            QSKIP(qPrintable(PrivateMounts::whyNot()));
        const QString folder = freshFolder();
        QVERIFY(PrivateMounts::mountTmpfs(folder, 512 * 1024));
        const QString path = QDir(folder).filePath(AppDatabase::fileName());
        AppDatabase db(path);
        await(db.upsertApp(registration(QStringLiteral("kept"))));
        QCOMPARE(db.condition(), AppDatabase::Condition::Normal);

        QFile filler(QDir(folder).filePath("filler"));
        QVERIFY(filler.open(QIODevice::WriteOnly));
        const QByteArray block(64 * 1024, 'f');
        while (filler.write(block) == block.size()) {
        }
        filler.close();

        for (int i = 0; i < 40; ++i)
            await(db.upsertContact(friendRow(QStringLiteral("f%1").arg(i))));
        QCOMPARE(db.condition(), AppDatabase::Condition::Unsaved);
        QCOMPARE(await(db.getAllCachedContacts()).size(), 40);
        QCOMPARE(await(db.getAllInstalled()).first().appId, QStringLiteral("kept"));
        QVERIFY(QFile::exists(path));
        QVERIFY(PrivateMounts::unmount(folder));
    }
};

int main(int argc, char **argv) {
    // Before any thread exists: a process with threads cannot unshare.
    PrivateMounts::enter(nullptr);
    QCoreApplication app(argc, argv);
    DamagedDatabaseTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "DamagedDatabaseTest.moc"
