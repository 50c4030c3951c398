/*
 * Downloads a 3 MiB file through ApiClient onto a small tmpfs that is too full or read-only, and
 * checks the kind, the path and the cause in the error. main() enters the private mounts before Qt
 * starts, and initTestCase() skips the tests if that did not work. Each data row then mounts a
 * volume of its own under m_dir and unmounts it at the end.
 */
#include "AwaitTask.h"
#include "PrivateMounts.h"
#include "TestHttpsBackend.h"

#include "core/api/ApiClient.h"
#include "core/storage/SecureStorage.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace dovrek;
using namespace dovrek::test;

// Downloads onto file systems that refuse them the way a user's machine does:
// the message names the cause.
class FileErrorsTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<TestHttpsBackend> m_server;
    // Handed to ApiClient; no token is saved in it here.
    SecureStorage m_storage;

private slots:
    void initTestCase() {
        if (!PrivateMounts::entered())
            QSKIP(qPrintable(PrivateMounts::whyNot()));
        QVERIFY(m_dir.isValid());
        m_server = std::make_unique<TestHttpsBackend>(m_dir.filePath("ca"));
        QVERIFY2(m_server->isValid(), qPrintable(m_server->error()));
    }

    void downloadNamesTheCause_data() {
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<bool>("announced");
        QTest::addColumn<QString>("message");
        // 3 MiB into 1 MiB: the rest that was missing, and what was free.
        QTest::newRow("disk full")
            << false << true << "the disk is full (2.0 MB more needed, 0.0 MB free)";
        // Without an announced length the missing amount cannot be known, so the message has to
        // end right after the cause; the endsWith() check sees to that.
        QTest::newRow("disk full, size unknown") << false << false << "the disk is full";
        QTest::newRow("read-only") << true << true << "the file system is read-only";
    }
    void downloadNamesTheCause() {
        QFETCH(bool, readOnly);
        QFETCH(bool, announced);
        QFETCH(QString, message);
        ScriptedResponse file;
        file.contentType = "application/octet-stream";
        file.streamBytes = 3 * 1024 * 1024;
        file.announceLength = announced;
        m_server->on("GET", "/files/big.exe", file);

        // The row's name becomes the directory name, so the rows do not share a mount point.
        const QString volume = m_dir.filePath(QTest::currentDataTag());
        QVERIFY(PrivateMounts::mountTmpfs(volume, 1024 * 1024));
        // The read-only mount comes on top of the tmpfs at the same path, which is why such a row
        // unmounts twice at the end.
        if (readOnly)
            QVERIFY(PrivateMounts::mountReadOnly(volume));
        const QString target = QDir(volume).filePath("big.exe");
        ApiClient api(&m_storage, m_server->clientConfig());
        const auto failure = failureOf(api.download(m_server->url("/files/big.exe"), target));
        QVERIFY(failure);
        QCOMPARE(failure->kind(), Error::Kind::File);
        QVERIFY2(failure->message().endsWith(message), qPrintable(failure->message()));
        QVERIFY2(failure->message().startsWith("Cannot write " + target + ".part"),
                 qPrintable(failure->message()));
        // Checked while the volume is still mounted: once it is unmounted, the file would be out
        // of sight in any case.
        QVERIFY(!QFile::exists(target + ".part"));
        if (readOnly)
            QVERIFY(PrivateMounts::unmount(volume));
        QVERIFY(PrivateMounts::unmount(volume));
    }
};

// Written out instead of using Qt Test's macro, so that a call can come before QCoreApplication.
// The outcome of enter() is looked at later, in initTestCase().
int main(int argc, char **argv) {
    // Before any thread exists: a process with threads cannot unshare.
    PrivateMounts::enter(nullptr);
    QCoreApplication app(argc, argv);
    FileErrorsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "FileErrorsTest.moc"
