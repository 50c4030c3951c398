/*
 * Runs real child processes, small shell scripts written into a temporary directory, to pin down
 * how Process::run and Process::startDetached behave. A script reports back through its exit code
 * or through a file that the test reads afterwards. The waiting form is a coroutine task driven by
 * awaitTask, so its result is there when the call returns; the detached form gives no result, so
 * its test polls for the file.
 */
#include "core/platform/Process.h"
#include "core/config/Error.h"

#include "AwaitTask.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

using namespace dovrek;

namespace {

QString script(const QTemporaryDir &dir, const QString &name, const QString &body) {
    const QString path = dir.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(("#!/bin/sh\n" + body + "\n").toUtf8());
    // Closed before anyone runs it: the text is flushed, and some systems refuse to execute a file
    // that is still open for writing.
    f.close();
    QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner);
    return path;
}

// A file that does not exist yet reads as empty text, which lets QTRY_COMPARE poll for it.
QString readAll(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace

class ProcessTest : public QObject {
    Q_OBJECT
private slots:
    void runWaitsAndKeepsArgumentsWhole() {
        QTemporaryDir dir;
        const QString out = dir.filePath(QStringLiteral("args.txt"));
        // Each argument is printed on its own line in brackets, so "/DIR=/a b/c d" split at its
        // spaces would show as three lines.
        const QString program = script(
            dir, QStringLiteral("show args.exe"),
            QStringLiteral("sleep 0.2; for a in \"$@\"; do echo \"[$a]\"; done > '%1'; exit 3")
                .arg(out));
        const int code = test::awaitTask(Process::run(
            program, {QStringLiteral("/SILENT"), QStringLiteral("/DIR=/a b/c d")}, dir.path()));
        QCOMPARE(code, 3);
        // Written before the exit, so readable at once.
        QCOMPARE(readAll(out), QStringLiteral("[/SILENT]\n[/DIR=/a b/c d]\n"));
    }

    void quickProgramResumesTheWaitOnce() {
        // The event loop is held up while the program starts and ends, so
        // both arrive before the wait gets a turn. The wait resumes once,
        // with the exit code.
        QTemporaryDir dir;
        const QString program = script(dir, QStringLiteral("quick.exe"), QStringLiteral("exit 7"));
        int resumed = 0;
        auto wait = [&]() -> QCoro::Task<int> {
            const int code = co_await Process::run(program, {});
            ++resumed;
            co_return code;
        };
        // The task starts running at this call. `wait` must outlive it, since the coroutine
        // reaches the captured variables through the lambda.
        QCoro::Task<int> task = wait();
        QThread::msleep(200);
        QCOMPARE(test::awaitTask(std::move(task)), 7);
        // Gives the event loop further turns, in which a second resumption would raise the count.
        QTest::qWait(20);
        QCOMPARE(resumed, 1);
    }

    void runFailsWhenProgramCannotStart() {
        QTemporaryDir dir;
        try {
            test::awaitTask(Process::run(dir.filePath(QStringLiteral("missing.exe")), {}));
            QFAIL("a missing program ran");
        } catch (const Error &e) {
            QCOMPARE(e.kind(), Error::Kind::Process);
        }
        // Present but not executable.
        QFile plain(dir.filePath(QStringLiteral("plain.exe")));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        QVERIFY_THROWS_EXCEPTION(Error, test::awaitTask(Process::run(plain.fileName(), {})));
    }

    void startDetachedRunsInWorkingDirectory() {
        QTemporaryDir dir;
        const QString work = dir.filePath(QStringLiteral("work dir"));
        QVERIFY(QDir().mkpath(work));
        const QString out = dir.filePath(QStringLiteral("detached.txt"));
        // Written under another name and then moved, so the poll sees no file or the whole line,
        // never half of it.
        const QString program =
            script(dir, QStringLiteral("d.exe"),
                   QStringLiteral("echo \"$PWD|$1\" > '%1.tmp'; mv '%1.tmp' '%1'").arg(out));
        Process::startDetached(program, {QStringLiteral("x y")}, work);
        QTRY_COMPARE(readAll(out), work + QStringLiteral("|x y\n"));
    }

    void startDetachedFailsForMissingProgram() {
        QTemporaryDir dir;
        QVERIFY_THROWS_EXCEPTION(
            Error,
            Process::startDetached(dir.filePath(QStringLiteral("nope.exe")), {}, dir.path()));
    }
};

QTEST_GUILESS_MAIN(ProcessTest)
#include "ProcessTest.moc"
