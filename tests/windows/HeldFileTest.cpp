// Windows only: a held installer cannot be changed, renamed or deleted by anyone until it is
// released, and Windows can still start it.
#include "features/downloads/HeldFile.h"
#include "core/config/Error.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace dovrek;

namespace {
// Nonzero, so that an ordinary exit with 0 cannot pass for the started copy's answer.
constexpr int kStartedCode = 7;
}

class HeldFileTest : public QObject {
    Q_OBJECT

private slots:
    void heldFileCannotBeReplacedButStarts() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("dovrek-update.exe"));
        // The test copies its own executable, so the held file is a real program whose main() can
        // exit at once.
        QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), path));
        const QByteArray original = [&] {
            QFile f(path);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        // A failed open also yields an empty array, which would make the later comparison
        // worthless.
        QVERIFY(!original.isEmpty());

        // Owned through a pointer so that the hold can end partway through the test.
        auto held = std::make_unique<HeldFile>(path);
        QFile writer(path);
        QVERIFY(!writer.open(QIODevice::ReadWrite));
        QVERIFY(!QFile::rename(path, dir.filePath(QStringLiteral("moved.exe"))));
        QVERIFY(!QFile::remove(path));
        QFile reader(path);
        // Reading stays possible during the hold, and equal bytes show that the refused attempts
        // changed nothing.
        QVERIFY(reader.open(QIODevice::ReadOnly));
        QCOMPARE(reader.readAll(), original);
        reader.close();

        // The self-update starts the installer while it is held.
        QProcess started;
        started.start(path, {QStringLiteral("--exit-at-once")});
        QVERIFY2(started.waitForFinished(60'000), qPrintable(started.errorString()));
        QCOMPARE(started.exitCode(), kStartedCode);

        // The started copy has exited by now, so only the hold still blocks deletion; the remove()
        // that failed above must now succeed.
        held.reset();
        QVERIFY(QFile::remove(path));
    }

    void missingFileCannotBeHeld() {
        QTemporaryDir dir;
        QVERIFY_THROWS_EXCEPTION(Error, HeldFile(dir.filePath(QStringLiteral("gone.exe"))));
    }
};

int main(int argc, char **argv) {
    // The copy started by the test leaves here with 7, before Qt Test sees the argument.
    if (argc == 2 && qstrcmp(argv[1], "--exit-at-once") == 0)
        return kStartedCode;
    QCoreApplication app(argc, argv);
    HeldFileTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "HeldFileTest.moc"
