/*
 * Pins down which program is picked from an installed directory and how it is started. The choice
 * is checked on directories filled with empty files, the start with a real shell script that
 * reports through a marker file. Each test builds its own temporary directory, which is deleted
 * with its object, so the tests share no files and can run in any order.
 */
#include "features/library/OpenApp.h"
#include "core/platform/Paths.h"

#include "AwaitTask.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace dovrek;

namespace {

// Void because QVERIFY fails with a bare return, which leaves this helper, not the calling test.
// The file closes at the end of the scope, before a program written this way is started.
void touch(const QString &path, const QByteArray &content = {}) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
}

} // namespace

class OpenAppTest : public QObject {
    Q_OBJECT
private slots:
    void choice_data() {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("chosen"); // empty: nothing to start
        QTest::newRow("uninstaller skipped, case ignored")
            << QStringList{"unins000.exe", "Tool.EXE"} << "Tool.EXE";
        QTest::newRow("app.exe is the one kept")
            << QStringList{"unins000.exe", "app.exe"} << "app.exe";
        QTest::newRow("no exe, no fallback") << QStringList{"unins000.exe", "readme.txt"} << "";
        QTest::newRow("names that only look like programs")
            << QStringList{"readme.txt", "main.EXE.txt", "app.exe.bak"} << "";
        // main.exe gets no preference: Alpha sorts before main and zeta.
        QTest::newRow("first by name")
            << QStringList{"zeta.exe", "Alpha.exe", "main.exe"} << "Alpha.exe";
        QTest::newRow("any uninstaller name") << QStringList{"Uninstall.exe", "uninst.exe"} << "";
        QTest::newRow("directory named like a program")
            << QStringList{"bin.exe/", "unins000.exe"} << "";
    }
    void choice() {
        QFETCH(QStringList, files);
        QFETCH(QString, chosen);
        QTemporaryDir dir;
        for (const QString &name : files) {
            // A trailing slash asks for a directory: "bin.exe/" becomes a directory bin.exe, which
            // must not be chosen despite its suffix.
            if (name.endsWith(u'/'))
                QVERIFY(QDir(dir.path()).mkdir(name.chopped(1)));
            else
                touch(Paths::join(dir.path(), name));
        }
        const auto program = OpenApp::chooseProgram(dir.path());
        if (chosen.isEmpty())
            QCOMPARE(program, std::nullopt);
        else
            QCOMPARE(program, std::optional(Paths::join(dir.path(), chosen)));
    }

    void missingDirectory() {
        QTemporaryDir dir;
        QCOMPARE(OpenApp::chooseProgram(Paths::join(dir.path(), QStringLiteral("gone"))),
                 std::nullopt);
    }

    void startsInItsDirectoryWithoutArguments() {
        QTemporaryDir dir;
        const QString install = Paths::join(dir.path(), QStringLiteral("My Apps"));
        QVERIFY(QDir().mkpath(install));
        const QString marker = Paths::join(dir.path(), QStringLiteral("started.txt"));
        const QString program = Paths::join(install, QStringLiteral("Tool.exe"));
        // The script writes its working directory and its argument count to the marker, which lies
        // outside the install directory. The space in "My Apps" would break a start that splits
        // the path.
        touch(program, QStringLiteral("#!/bin/sh\necho \"$PWD|$#\" > '%1'\n").arg(marker).toUtf8());
        QFile::setPermissions(program, QFile::permissions(program) | QFile::ExeOwner);

        QVERIFY(test::awaitTask(OpenApp::openApp(install)));
        // Gives an empty string until the marker has content. The program may still be running
        // when openApp reports success, hence the polling below.
        const auto written = [&marker] {
            QFile out(marker);
            return out.open(QIODevice::ReadOnly) ? QString::fromUtf8(out.readAll()).trimmed()
                                                 : QString();
        };
        QTRY_COMPARE(written(), install + QStringLiteral("|0"));
    }

    void nothingToStart() {
        QTemporaryDir dir;
        QVERIFY(!test::awaitTask(OpenApp::openApp(dir.path())));
    }
};

QTEST_GUILESS_MAIN(OpenAppTest)
#include "OpenAppTest.moc"
