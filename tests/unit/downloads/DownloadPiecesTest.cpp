/*
 * Checks the building blocks of the download feature one by one, without a network or a real
 * installer: name rules, exit codes, status text, progress scaling, state maps, transfer rate,
 * hashing and the list of speed limits. In the table-driven tests a slot ending in _data fills the
 * rows, and the slot of the same name without that ending runs once for each row. The tests share
 * no state, so their order does not matter.
 */
#include "core/api/BandwidthLimit.h"
#include "core/config/Error.h"
#include "features/downloads/DownloadManager.h"
#include "features/downloads/DownloadSpeedLimit.h"
#include "features/downloads/DownloadState.h"
#include "features/downloads/InstallNames.h"
#include "features/downloads/InstallText.h"
#include "features/downloads/Sha256.h"
#include "features/downloads/TransferRate.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QTest>

using namespace dovrek;

class DownloadPiecesTest : public QObject {
    Q_OBJECT
private slots:
    void safeNames_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("safe");
        QTest::newRow("slug") << "photo-editor" << true;
        QTest::newRow("unicode") << QStringLiteral("зураг_засварлагч") << true;
        QTest::newRow("file with dots") << "setup.v1.2.exe" << true;
        QTest::newRow("empty") << "" << false;
        // Two dots are refused when they are the whole name, since that means the parent
        // directory. The next two rows pin down that dots inside or in front of a longer name are
        // no reason to refuse it.
        QTest::newRow("dot dot") << ".." << false;
        QTest::newRow("two dots inside a name") << "Setup-1..2.exe" << true;
        QTest::newRow("leading dot dot") << "..setup.exe" << true;
        // From here to the control character, each row holds one character that Windows does not
        // allow in a file name; the slashes would also split the name into directories.
        QTest::newRow("slash") << "a/b" << false;
        QTest::newRow("backslash") << "a\\b" << false;
        QTest::newRow("drive colon") << "C:evil" << false;
        QTest::newRow("question mark") << "what?" << false;
        QTest::newRow("star") << "a*" << false;
        QTest::newRow("angle") << "a<b" << false;
        QTest::newRow("pipe") << "a|b" << false;
        QTest::newRow("quote") << "a\"b" << false;
        QTest::newRow("control char") << QStringLiteral("a\nb") << false;
        // Windows strips dots and spaces from the end of a name, so the file on disk would not
        // have the name that was checked.
        QTest::newRow("trailing dot") << "app." << false;
        QTest::newRow("trailing space") << "app " << false;
        // Device names count in either case and with an extension, but only as the whole base
        // name, which is why "console" passes.
        QTest::newRow("device name") << "CON" << false;
        QTest::newRow("device name with extension") << "nul.exe" << false;
        QTest::newRow("device-like prefix is fine") << "console" << true;
        // Windows reads the superscript digits one, two and three as port numbers after COM and
        // LPT, so a check for ASCII digits alone would let these through.
        QTest::newRow("superscript port") << QStringLiteral("COM\u00B9") << false;
        QTest::newRow("superscript port, lower case, extension")
            << QStringLiteral("lpt\u00B3.exe") << false;
        // The dollar sign belongs to these two device names; without it, as in "CONOUT.exe", the
        // name is an ordinary one.
        QTest::newRow("console input") << "CONIN$" << false;
        QTest::newRow("console output with extension") << "conout$.txt" << false;
        QTest::newRow("console-like name is fine") << "CONOUT.exe" << true;
        // Windows drops the spaces before the extension: still the device.
        QTest::newRow("device, space, extension") << "CON .exe" << false;
        QTest::newRow("null device, space, extension") << "NUL .txt" << false;
        QTest::newRow("port, spaces, lower case") << "com1  .log" << false;
        // The base name ends at the first dot: "prn .tar.gz" gives "prn ", then "prn". Cutting at
        // the last dot would leave "prn .tar" and miss the device.
        QTest::newRow("printer, space, two extensions") << "prn .tar.gz" << false;
        // Only spaces at the end of the base name are dropped, so "CON X" stays different from
        // "CON".
        QTest::newRow("device name inside a word is fine") << "CON X.exe" << true;
        QTest::newRow("leading space is another name") << " CON.exe" << true;
    }
    void safeNames() {
        QFETCH(QString, name);
        QTEST(InstallNames::isSafeName(name), "safe");
    }

    void installerExitCodes_data() {
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("success");
        QTest::newRow("success") << 0 << true;
        QTest::newRow("failure") << 1 << false;
        QTest::newRow("another install is running (1618)") << 1618 << false;
        QTest::newRow("cancelled by the user (1602)") << 1602 << false;
        // Zero is not the only success: this code and the next mean that the install is complete
        // apart from a restart, so comparing with zero would report finished installs as failed.
        QTest::newRow("done, restart required (3010)") << 3010 << true;
        QTest::newRow("done, restart started (1641)") << 1641 << true;
        QTest::newRow("crashed") << -1 << false;
    }
    void installerExitCodes() {
        QFETCH(int, code);
        QTEST(DownloadManager::installerSucceeded(code), "success");
    }

    void installerFileName_data() {
        QTest::addColumn<QVariant>("serverName"); // null: no "filename"
        QTest::addColumn<QString>("slug");
        QTest::addColumn<QString>("expected"); // empty: refused
        QTest::newRow("no filename") << QVariant() << "notes"
                                     << "notes-installer.exe";
        QTest::newRow("plain") << QVariant("NotesSetup.exe") << "notes"
                               << "NotesSetup.exe";
        // Only the piece after the last separator counts, whichever slash is used:
        // "C:\\out\\NotesSetup.exe" and "builds/1.2/NotesSetup.exe" both give "NotesSetup.exe".
        QTest::newRow("unix path") << QVariant("builds/1.2/NotesSetup.exe") << "notes"
                                   << "NotesSetup.exe";
        QTest::newRow("windows path") << QVariant("C:\\out\\NotesSetup.exe") << "notes"
                                      << "NotesSetup.exe";
        QTest::newRow("climbing path") << QVariant("../../../etc/evil.exe") << "notes"
                                       << "evil.exe";
        // The last piece is empty here. The name is refused, not replaced by the one built from
        // the slug, which serves only when the server sent no name at all.
        QTest::newRow("ends with separator") << QVariant("dir/") << "notes"
                                             << "";
        // With no slash in it the whole string is the last piece, and its colon gets it refused.
        QTest::newRow("drive colon kept in last piece") << QVariant("C:evil.exe") << "notes"
                                                        << "";
        QTest::newRow("two dots inside the name") << QVariant("out/Setup-1..2.exe") << "notes"
                                                  << "Setup-1..2.exe";
        QTest::newRow("only dot dot") << QVariant("a/..") << "notes"
                                      << "";
        // The slug becomes part of the file name in this case, so it has to pass the name rules
        // too.
        QTest::newRow("bad slug without filename") << QVariant() << "../x"
                                                   << "";
    }
    void installerFileName() {
        QFETCH(QVariant, serverName);
        QFETCH(QString, slug);
        QFETCH(QString, expected);
        // Keeps "no name sent" apart from a name that was sent: a null QVariant becomes nullopt,
        // anything else a string.
        const std::optional<QString> server =
            serverName.isNull() ? std::nullopt : std::optional<QString>(serverName.toString());
        if (expected.isEmpty()) {
            try {
                InstallNames::installerFileName(server, slug);
                // Reached only when nothing was thrown. An exception of a type other than Error is
                // not caught below and fails the test as well.
                QFAIL("an unsafe name was accepted");
            } catch (const Error &e) {
                QCOMPARE(e.kind(), Error::Kind::Validation);
            }
        } else {
            QCOMPARE(InstallNames::installerFileName(server, slug), expected);
        }
    }

    void slugRefusedWithClearMessage() {
        try {
            InstallNames::checkSlug(QStringLiteral("a/b"));
            QFAIL("accepted");
        } catch (const Error &e) {
            // The message has to quote the rejected slug, so that a reader can tell which value
            // was at fault.
            QVERIFY(e.message().contains(QLatin1String("\"a/b\"")));
        }
    }

    void downloadingStatus() {
        // A megabyte is 1,048,576 bytes here, shown with one decimal: 1,572,864 / 1,048,576 = 1.5.
        QCOMPARE(InstallText::status(InstallPhase::Downloading, 1'572'864),
                 QStringLiteral("Downloading... 1.5 MB"));
        QCOMPARE(InstallText::status(InstallPhase::Downloading, 0),
                 QStringLiteral("Downloading... 0.0 MB"));
        QCOMPARE(InstallText::status(InstallPhase::Downloading, 256LL << 20),
                 QStringLiteral("Downloading... 256.0 MB"));
    }

    void downloadReports_data() {
        QTest::addColumn<qint64>("received");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<double>("progress"); // negative: nothing reported
        QTest::addColumn<QString>("status");
        // The download fills the part of the bar from 0.05 to 0.75, so progress is 0.05 + 0.70 *
        // received / total. Half of the file gives 0.05 + 0.35 = 0.4.
        QTest::newRow("half of 3 MiB")
            << 1'572'864LL << 3'145'728LL << 0.4 << "Downloading... 1.5 MB";
        QTest::newRow("start") << 0LL << 100LL << 0.05 << "Downloading... 0.0 MB";
        QTest::newRow("end") << 100LL << 100LL << 0.75 << "Downloading... 0.0 MB";
        // Without a positive total there is no fraction to work out, and zero would be a division
        // by zero, so no report is made.
        QTest::newRow("size not announced") << 5000LL << -1LL << -1.0 << "";
        QTest::newRow("size zero") << 5000LL << 0LL << -1.0 << "";
    }
    void downloadReports() {
        QFETCH(qint64, received);
        QFETCH(qint64, total);
        QFETCH(double, progress);
        QFETCH(QString, status);
        const auto report = DownloadManager::downloadReport(received, total);
        // A negative progress in the row stands for "no report"; returning here keeps the checks
        // below from dereferencing an empty optional.
        if (progress < 0) {
            QCOMPARE(report, std::nullopt);
            return;
        }
        QVERIFY(report);
        // The scaled value is subject to floating-point rounding, hence a tolerance and not an
        // exact comparison.
        QVERIFY(qAbs(report->progress - progress) < 1e-9);
        QCOMPARE(report->status, status);
    }

    void stateChangesBuildNewMaps() {
        const DownloadState empty;
        const DownloadState a = empty.withEntry(
            QStringLiteral("a"), DownloadProgress::at(InstallPhase::Downloading, 0.05));
        const DownloadState ab =
            a.withEntry(QStringLiteral("b"), DownloadProgress::at(InstallPhase::Downloading, 0.5));
        const DownloadState b = ab.withoutEntry(QStringLiteral("a"));
        // Checked after the other maps were derived: withEntry() and withoutEntry() must return a
        // new state and leave the one they are called on as it was.
        QVERIFY(empty.downloads().isEmpty());
        QCOMPARE(a.downloads().keys(), QStringList{QStringLiteral("a")});
        QCOMPARE(ab.downloads().size(), 2);
        QCOMPARE(b.downloads().keys(), QStringList{QStringLiteral("b")});
        QCOMPARE(b.value(QStringLiteral("b")).progress, 0.5);
        QVERIFY(!b.contains(QStringLiteral("a")));
        // Removing a key that is not there is no error and gives an equal state.
        QCOMPARE(empty.withoutEntry(QStringLiteral("zz")), empty);
    }

    void transferRate() {
        // The rate reads its clock through this variable, so the test moves time by assignment and
        // needs no sleeping. The window is 3000 ms.
        qint64 now = 0;
        TransferRate rate([&now] { return now; }, 3000);
        QCOMPARE(rate.bytesPerSecond(), 0.0);
        // -1 means that the time left is unknown, here because there are no samples yet.
        QCOMPARE(rate.secondsLeft(1000), -1.0);
        rate.sample(0);
        now = 1000;
        rate.sample(1'000'000);
        QCOMPARE(rate.bytesPerSecond(), 1'000'000.0);
        // The argument is the total size, not the remainder: (5,000,000 - 1,000,000) bytes at
        // 1,000,000 per second take 4 seconds.
        QCOMPARE(rate.secondsLeft(5'000'000), 4.0);
        QCOMPARE(rate.secondsLeft(0), -1.0); // no size announced
        // The old fast second leaves the window; only the recent slow rate counts.
        for (int i = 1; i <= 4; ++i) {
            now = 1000 + i * 1000;
            rate.sample(1'000'000 + i * 100'000);
        }
        // The samples from 2000 to 5000 ms remain, going from 1,100,000 to 1,400,000 bytes:
        // 300,000 bytes in 3 seconds.
        QVERIFY(qAbs(rate.bytesPerSecond() - 100'000.0) < 1.0);
        // Everything has arrived, so the answer is a true 0 and not the -1 for unknown.
        QCOMPARE(rate.secondsLeft(1'400'000), 0.0);
    }

    void sha256MatchesKnownAndChunked() {
        Sha256 empty;
        QCOMPARE(
            empty.hexDigest(),
            QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
        Sha256 abc;
        // Splitting the input over two calls must give the digest of "abc" as a whole.
        abc.update("a");
        abc.update("bc");
        QCOMPARE(
            abc.hexDigest(),
            QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));

        // The buffer starts uninitialized; its size is a multiple of 4, so filling it by 32-bit
        // words leaves no byte unset. The fixed seed gives the same data on every run.
        QByteArray data(1 << 20, Qt::Uninitialized);
        QRandomGenerator(7).fillRange(reinterpret_cast<quint32 *>(data.data()), data.size() / 4);
        // 4093 is not a multiple of the 64-byte SHA-256 block, so pieces end inside blocks and the
        // carry-over between calls is tested. The last piece is shorter, 768 bytes, hence the
        // std::min.
        Sha256 chunked;
        for (qsizetype at = 0; at < data.size(); at += 4093)
            chunked.update(
                QByteArrayView(data).sliced(at, std::min<qsizetype>(4093, data.size() - at)));
        QCOMPARE(chunked.hexDigest(),
                 QString::fromLatin1(
                     QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex()));
    }

    // A limit from the settings file that is none of the offered rates is
    // offered in its place and shown as chosen; one that is among them is
    // not offered twice.
    void speedLimitChoices_data() {
        QTest::addColumn<qint64>("rate");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<int>("current");
        const QStringList offered{"Хязгааргүй", "256 KB/s", "512 KB/s", "1 MB/s", "2 MB/s",
                                  "5 MB/s",     "10 MB/s",  "25 MB/s",  "50 MB/s"};
        QTest::newRow("off") << qint64(0) << offered << 0;
        QTest::newRow("offered") << qint64(2 << 20) << offered << 4;
        QStringList odd = offered;
        odd.insert(5, "2.5 MB/s");
        // 5 << 19 is 2,621,440 bytes, or 2.5 MB, which belongs between 2 and 5 MB/s at index 5.
        QTest::newRow("between") << qint64(5 << 19) << odd << 5;
        QStringList slow = offered;
        slow.insert(1, "100 KB/s");
        // Sorted by rate, but after the "no limit" entry, which keeps index 0.
        QTest::newRow("slow") << qint64(100 * 1024) << slow << 1;
        QStringList fast = offered;
        fast.append("1024 MB/s");
        // Widened to qint64 before the shift. The text stays in MB even at 1024, and the entry
        // lands after the nine offered ones, at index 9.
        QTest::newRow("above all") << (qint64(1) << 30) << fast << 9;
        QStringList crawl = offered;
        crawl.insert(1, "500 B/s");
        // Below 1024 the text falls back to whole bytes.
        QTest::newRow("below a kilobyte") << qint64(500) << crawl << 1;
    }
    void speedLimitChoices() {
        QFETCH(qint64, rate);
        QFETCH(QStringList, texts);
        QFETCH(int, current);
        DownloadSpeedLimit limit(std::make_shared<BandwidthLimit>(rate), QString());
        QStringList shown;
        for (const QVariant &choice : limit.choices())
            shown.append(choice.toMap().value(QStringLiteral("text")).toString());
        // Compares order as well as content, since currentIndex() is a position in this same list.
        QCOMPARE(shown, texts);
        QCOMPARE(limit.currentIndex(), current);
    }
};

QTEST_GUILESS_MAIN(DownloadPiecesTest)
#include "DownloadPiecesTest.moc"
