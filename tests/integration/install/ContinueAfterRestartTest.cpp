#include "AwaitTask.h"
#include "InstallRig.h"
#include "TestSupport.h"

#include "core/platform/Paths.h"
#include "features/downloads/InstallerFolder.h"
#include "features/library/KeptDownloads.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <sys/stat.h>
#include <utime.h>

using namespace dovrek;
using namespace dovrek::test;

namespace {

bool writeFile(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

const QByteArray kTag = "\"v1\"";

} // namespace

// A download cut off by a client that closed, crashed or lost power: what is
// left is its record in the database and the partial file in its folder. The
// next start continues it with the same Range and If-Range rules as a resume
// within one run, and starts over when the server's file no longer matches.
class ContinueAfterRestartTest : public QObject {
    Q_OBJECT

private:
    InstallRig m_rig;

    QString fileUrl() const {
        return m_rig.server->url(QStringLiteral("/files/app.exe")).toString();
    }

    // What a client killed after `kept` bytes leaves behind.
    QString leaveCutOff(const QByteArray &kept, const QString &checksum, qint64 total,
                        const QByteArray &validator = kTag) {
        const InstallerFolder folder = InstallerFolder::create(Paths::privateTempDir());
        if (!writeFile(folder.filePath(QStringLiteral("app.exe.part")), kept))
            return {};
        PendingDownload row{QStringLiteral("app-c"),
                            QStringLiteral("cont"),
                            QStringLiteral("Continued"),
                            QStringLiteral("1.0.0"),
                            QStringLiteral("FREE"),
                            checksum,
                            fileUrl(),
                            folder.path(),
                            QStringLiteral("app.exe"),
                            QString::fromLatin1(validator),
                            total,
                            QDateTime::currentDateTime()};
        awaitTask(m_rig.db->savePendingDownload(row));
        return folder.path();
    }

private slots:
    void initTestCase() {
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_rig.dir.filePath(QStringLiteral("data"))));
        qputenv("TMPDIR", QFile::encodeName(m_rig.dir.filePath(QStringLiteral("tmp"))));
        QVERIFY(QDir().mkpath(m_rig.dir.filePath(QStringLiteral("tmp"))));
        QVERIFY2(m_rig.start(), qPrintable(m_rig.error()));
        Config::setInstance(m_rig.config);
        QVERIFY(m_rig.installer.size() > 4096);
    }

    void init() {
        m_rig.server->reset();
        m_rig.removeInstallFolders();
        QFile::remove(m_rig.log);
        m_rig.server->on(
            "GET", "/downloads/app-c/url",
            ScriptedResponse::json(
                200,
                QJsonDocument(QJsonObject{{"url", fileUrl()}, {"filename", "app.exe"}}).toJson()));
    }

    void continuesWhereItStopped_data() {
        QTest::addColumn<QString>("server");
        // whether the first request asks for the rest, and how many GETs of
        // the file the install takes
        QTest::addColumn<bool>("ranged");
        QTest::addColumn<int>("gets");
        QTest::newRow("same file") << "same" << true << 1;
        QTest::newRow("new ETag: whole file") << "new-etag" << true << 1;
        QTest::newRow("other size: starts over") << "other-size" << true << 2;
        QTest::newRow("other digest: starts over") << "other-digest" << false << 1;
        QTest::newRow("spoilt part: starts over") << "spoilt" << true << 2;
        QTest::newRow("folder gone: starts over") << "folder-gone" << false << 1;
    }
    void continuesWhereItStopped() {
        QFETCH(QString, server);
        QFETCH(bool, ranged);
        QFETCH(int, gets);
        const qint64 cut = m_rig.installer.size() / 2;
        // The file the server holds now: the installer, padded when it changed.
        const bool changed = server == QLatin1String("new-etag") ||
                             server == QLatin1String("other-size") ||
                             server == QLatin1String("other-digest");
        const QByteArray served =
            changed ? m_rig.installer + QByteArray(8192, '\0') : m_rig.installer;
        QByteArray kept = m_rig.installer.left(cut);
        if (server == QLatin1String("spoilt"))
            kept[cut / 2] = char(kept[cut / 2] ^ 0x55); // a power cut wrote junk
        const QString recorded = server == QLatin1String("other-digest")
                                     ? sha256Hex(m_rig.installer)
                                     : sha256Hex(served);
        const QString folder = leaveCutOff(kept, recorded, m_rig.installer.size());
        QVERIFY(!folder.isEmpty());
        if (server == QLatin1String("folder-gone"))
            QVERIFY(QDir(folder).removeRecursively());

        const QByteArray tag = server == QLatin1String("new-etag") ? "\"v2\"" : kTag;
        m_rig.server->on("GET", "/files/app.exe", [=](const ReceivedRequest &r) {
            ScriptedResponse answer;
            answer.contentType = "application/octet-stream";
            answer.body = served;
            answer.headers.append({"ETag", tag});
            if (!r.header("range").isEmpty()) {
                if (r.header("if-range") == tag)
                    answer.status = 206; // the server cuts the body to the range
                else
                    answer.ignoreRange = true;
            }
            return answer;
        });

        awaitTask(m_rig.notifier->install({.appId = "app-c",
                                           .appName = "Continued",
                                           .slug = "cont",
                                           .licenseKey = "FREE",
                                           .version = "1.0.0",
                                           .expectedChecksum = sha256Hex(served)}));

        const QList<ReceivedRequest> requests = m_rig.server->requests("GET", "/files/app.exe");
        QCOMPARE(requests.size(), gets);
        const QByteArray range = requests.first().header("range");
        if (ranged) {
            QCOMPARE(range, "bytes=" + QByteArray::number(cut) + "-");
            QCOMPARE(requests.first().header("if-range"), kTag);
        } else {
            QVERIFY2(range.isEmpty(), range.constData());
        }
        if (gets > 1)
            QVERIFY(requests.last().header("range").isEmpty());
        // Installed from a file whose digest matched, and nothing is left to continue.
        QVERIFY(awaitTask(m_rig.db->getInstalledApp(QStringLiteral("app-c"))));
        QVERIFY(!awaitTask(m_rig.db->getPendingDownload(QStringLiteral("app-c"))));
        QVERIFY(awaitTask(m_rig.db->removeApp(QStringLiteral("app-c"))) == 1);
    }

    // The record is written once the server has named the file, before the
    // download ends; calling the install off removes it with the part.
    void downloadIsRecordedWhileItRuns() {
        constexpr qint64 total = 4 * 1024 * 1024;
        ScriptedResponse slow;
        slow.contentType = "application/octet-stream";
        slow.streamBytes = total;
        slow.chunkDelayMs = 50;
        slow.headers.append({"ETag", kTag});
        m_rig.server->on("GET", "/files/app.exe", slow);
        bool ended = false;
        auto run = [&]() -> QCoro::Task<> {
            try {
                const InstallRequest request{.appId = "app-c",
                                             .appName = "Continued",
                                             .slug = "cont",
                                             .licenseKey = "FREE",
                                             .version = "1.0.0"};
                co_await m_rig.notifier->install(request);
            } catch (const Error &) {
            }
            ended = true;
        };
        run();
        std::optional<PendingDownload> row;
        // Recorded at once, and with the validator once the server named it.
        QTRY_VERIFY_WITH_TIMEOUT((row = awaitTask(m_rig.db->getPendingDownload("app-c"))) &&
                                     !row->validator.isEmpty(),
                                 10000);
        QCOMPARE(row->validator, QString::fromLatin1(kTag));
        QCOMPARE(row->totalBytes, total);
        QCOMPARE(row->url, fileUrl());
        QCOMPARE(row->fileName, QStringLiteral("app.exe"));
        QVERIFY(QFile::exists(Paths::join(row->folder, QStringLiteral("app.exe.part"))));

        // The library offers it (with the share on disk) only once it no longer runs.
        KeptDownloads kept(m_rig.db.get(), m_rig.notifier.get(), Paths::privateTempDir());
        awaitTask(kept.load());
        QVERIFY(kept.items().isEmpty());

        QVERIFY(m_rig.notifier->cancel(QStringLiteral("app-c")));
        QTRY_VERIFY_WITH_TIMEOUT(ended, 10000);
        QVERIFY(!awaitTask(m_rig.db->getPendingDownload("app-c")));
        QVERIFY(!QDir(row->folder).exists());
    }

    // A download from a server that names no validator cannot be continued,
    // yet it is recorded while it runs: whatever a killed client left of it
    // is removed by the next start (the library's reading) or by the next
    // try of the app, and no ".part" remains once that one is installed.
    void withoutValidatorNothingIsLeft_data() {
        QTest::addColumn<bool>("restartFirst");
        QTest::newRow("next try") << false;
        QTest::newRow("next start, then a try") << true;
    }
    void withoutValidatorNothingIsLeft() {
        QFETCH(bool, restartFirst);
        ScriptedResponse slow; // no ETag, no Last-Modified
        slow.contentType = "application/octet-stream";
        slow.streamBytes = 4 * 1024 * 1024;
        slow.chunkDelayMs = 50;
        m_rig.server->on("GET", "/files/app.exe", slow);
        const InstallRequest request{.appId = "app-c",
                                     .appName = "Continued",
                                     .slug = "cont",
                                     .licenseKey = "FREE",
                                     .version = "1.0.0"};
        bool ended = false;
        auto run = [&]() -> QCoro::Task<> {
            try {
                co_await m_rig.notifier->install(request);
            } catch (const Error &) {
            }
            ended = true;
        };
        run();
        std::optional<PendingDownload> row;
        QTRY_VERIFY_WITH_TIMEOUT(
            (row = awaitTask(m_rig.db->getPendingDownload("app-c"))).has_value(), 10000);
        QCOMPARE(row->validator, QString());
        QVERIFY(QDir(row->folder).exists());
        QVERIFY(m_rig.notifier->cancel(QStringLiteral("app-c")));
        QTRY_VERIFY_WITH_TIMEOUT(ended, 10000);

        // What a killed client leaves: the record, its folder and a part.
        const QString killed = leaveCutOff(m_rig.installer.left(m_rig.installer.size() / 3),
                                           QString(), m_rig.installer.size(), QByteArray());
        QVERIFY(!killed.isEmpty());
        if (restartFirst) {
            KeptDownloads kept(m_rig.db.get(), m_rig.notifier.get(), Paths::privateTempDir());
            awaitTask(kept.load());
            QVERIFY(kept.items().isEmpty());
            QVERIFY(!QDir(killed).exists());
            QVERIFY(!awaitTask(m_rig.db->getPendingDownload("app-c")));
        }
        ScriptedResponse whole;
        whole.contentType = "application/octet-stream";
        whole.body = m_rig.installer;
        m_rig.server->on("GET", "/files/app.exe", whole);
        awaitTask(m_rig.notifier->install(request));
        QVERIFY(awaitTask(m_rig.db->getInstalledApp(QStringLiteral("app-c"))));
        QVERIFY(!QDir(killed).exists());
        QVERIFY(!awaitTask(m_rig.db->getPendingDownload("app-c")));
        for (const QString &folder : m_rig.installFolders())
            QVERIFY2(QDir(Paths::join(Paths::privateTempDir(), folder))
                         .entryList({QStringLiteral("*.part")}, QDir::Files)
                         .isEmpty(),
                     qPrintable(folder));
        QVERIFY(awaitTask(m_rig.db->removeApp(QStringLiteral("app-c"))) == 1);
    }

    // The library's entries: the share kept, and records whose part is gone
    // or older than a day are dropped with their folders.
    void libraryOffersWhatCanContinue() {
        const qint64 total = m_rig.installer.size();
        const QString folder =
            leaveCutOff(m_rig.installer.left(total / 4), sha256Hex(m_rig.installer), total);
        KeptDownloads kept(m_rig.db.get(), m_rig.notifier.get(), Paths::privateTempDir());
        awaitTask(kept.load());
        QCOMPARE(kept.items().size(), 1);
        const QVariantMap item = kept.items().first().toMap();
        QCOMPARE(item.value("appId").toString(), QStringLiteral("app-c"));
        QCOMPARE(item.value("appName").toString(), QStringLiteral("Continued"));
        QCOMPARE(item.value("percent").toInt(), 25);

        // Two days later the folder is past keeping.
        const time_t old = time(nullptr) - 2 * 24 * 3600;
        const utimbuf times{old, old};
        QCOMPARE(utime(QFile::encodeName(folder).constData(), &times), 0);
        awaitTask(kept.load());
        // Dropping the record reads the list again, which is the one shown.
        QTRY_VERIFY(kept.items().isEmpty());
        QVERIFY(!QDir(folder).exists());
        QVERIFY(!awaitTask(m_rig.db->getPendingDownload("app-c")));
        QVERIFY(m_rig.installFolders().isEmpty());
    }

    // A record naming a folder that is not one of ours is never followed.
    void foreignFolderIsNotUsed() {
        const QString outside = m_rig.dir.filePath(QStringLiteral("dovrek-install-outside"));
        QVERIFY(QDir().mkpath(outside));
        QVERIFY(writeFile(Paths::join(outside, QStringLiteral("app.exe.part")), "x"));
        QVERIFY(!InstallerFolder::adopt(Paths::privateTempDir(), outside));
        QVERIFY(!InstallerFolder::adopt(Paths::privateTempDir(), Paths::privateTempDir()));
    }
};

QTEST_GUILESS_MAIN(ContinueAfterRestartTest)
#include "ContinueAfterRestartTest.moc"
