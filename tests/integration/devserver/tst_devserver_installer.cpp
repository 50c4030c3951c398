// The test installer that the development backend serves: installs, runs and
// uninstalls itself with the command lines the client uses.
#include "DevServer.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using dovrek::test::DevServer;

namespace {

// An exit code of -1 means that the program did not start, did not finish in time or crashed.
struct Run {
    int exitCode = -1;
    QString output;
};

// Runs a program to its end and returns standard output followed by standard error. The log path
// travels in the environment, and only when one is given. After 20 seconds the default Run is
// returned, and the QProcess destructor kills whatever is still running.
Run run(const QString &program, const QStringList &arguments, const QString &log = {}) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!log.isEmpty())
        env.insert(QStringLiteral("DOVREK_INSTALLER_LOG"), log);
    p.setProcessEnvironment(env);
    p.start(program, arguments);
    if (!p.waitForFinished(20'000))
        return {};
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError())};
}

} // namespace

// Both tests start from the installer that initTestCase() builds in m_dir. Neither changes that
// file, so they do not depend on each other.
class DevServerInstallerTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        // An installer as the server hands it out: the program and a trailer.
        QFile program(DevServer::program(QStringLiteral("dovrek-test-installer")));
        QVERIFY(program.open(QIODevice::ReadOnly));
        m_installer = m_dir.filePath(QStringLiteral("focus flow-setup.exe"));
        QFile out(m_installer);
        QVERIFY(out.open(QIODevice::WriteOnly));
        // The trailer is plain text after the program's own bytes, which leaves the program
        // runnable. Its name, slug and version are what the later checks look for in the output
        // and the log.
        out.write(program.readAll() + "\n--DOVREK-PAYLOAD--\nkind=app\nname=FocusFlow\nslug="
                                      "focusflow\nversion=1.8.3\n--END--\n");
        // Closing writes out buffered data and must come before the first run: Linux refuses to
        // execute a file that is still open for writing.
        out.close();
        out.setPermissions(out.permissions() | QFileDevice::ExeOwner);
    }

    void installRunUninstall() {
        // A path with spaces and Cyrillic, handed over as one argument.
        const QString target = m_dir.filePath(QStringLiteral("Миний апп/focus flow"));
        // The log is handed to the first install, the app and the uninstaller, but not to the
        // repeated install. That is why exactly three entries are expected at the end.
        const QString log = m_dir.filePath(QStringLiteral("installer.log"));
        const Run install = run(m_installer,
                                {QStringLiteral("/SILENT"), QStringLiteral("/NORESTART"),
                                 QStringLiteral("/DIR=") + target},
                                log);
        QCOMPARE(install.exitCode, 0);
        QVERIFY2(install.output.isEmpty(), qPrintable(install.output)); // silent
        // Compares the whole sorted list, so a leftover temporary file would fail the test as
        // well.
        QCOMPARE(QDir(target).entryList(QDir::Files, QDir::Name),
                 (QStringList{QStringLiteral("app.exe"), QStringLiteral("uninstall.exe")}));
        QVERIFY(QFileInfo(target + QStringLiteral("/app.exe")).isExecutable());

        const Run app = run(target + QStringLiteral("/app.exe"), {}, log);
        QCOMPARE(app.exitCode, 0);
        QVERIFY(app.output.contains(QStringLiteral("FocusFlow 1.8.3")));

        // Installing again over it (an update) works.
        QCOMPARE(run(m_installer, {QStringLiteral("/SILENT"), QStringLiteral("/NORESTART"),
                                   QStringLiteral("/DIR=") + target})
                     .exitCode,
                 0);

        // The uninstaller runs from inside the folder it has to remove. The folder is checked as
        // soon as the process ends, so the removal must be complete by then, its own file
        // included.
        QCOMPARE(run(target + QStringLiteral("/uninstall.exe"), {QStringLiteral("/SILENT")}, log)
                     .exitCode,
                 0);
        QVERIFY(!QFileInfo::exists(target));

        QFile lines(log);
        QVERIFY(lines.open(QIODevice::ReadOnly));
        const QStringList entries =
            QString::fromUtf8(lines.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(entries.size(), 3);
        QVERIFY(entries[0].startsWith(QStringLiteral("install focusflow 1.8.3 ")));
        QVERIFY(entries[1].startsWith(QStringLiteral("run focusflow 1.8.3 ")));
        QVERIFY(entries[2].startsWith(QStringLiteral("uninstall ")));
    }

    // Two different exit codes: 2 for an option the installer does not know, 1 for an uninstall
    // that is refused.
    void refusals() {
        QCOMPARE(
            run(m_installer, {QStringLiteral("/SILENT"), QStringLiteral("--format-disk")}).exitCode,
            2);
        // An uninstaller outside an install folder removes nothing.
        const QString stray = m_dir.filePath(QStringLiteral("stray"));
        QVERIFY(QDir().mkpath(stray));
        // The copy is the installer itself under the uninstaller's name, in a folder that holds
        // nothing else.
        QVERIFY(QFile::copy(m_installer, stray + QStringLiteral("/uninstall.exe")));
        QVERIFY(QFile::setPermissions(stray + QStringLiteral("/uninstall.exe"),
                                      QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        QCOMPARE(
            run(stray + QStringLiteral("/uninstall.exe"), {QStringLiteral("/SILENT")}).exitCode, 1);
        QVERIFY(QFileInfo::exists(stray + QStringLiteral("/uninstall.exe")));
    }

private:
    QTemporaryDir m_dir;
    QString m_installer;
};

// The guiless main creates only a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(DevServerInstallerTest)
#include "tst_devserver_installer.moc"
