/*
 * Copies Qt's log messages to a file, then hands them on to the handler that was installed before.
 * startLogFile() rotates and opens the file and sets logFile before it installs writeToLog(),
 * which Qt may call from any thread. The file stays open for the rest of the process.
 */
#include "LogFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>

namespace dovrek {

namespace {

// Guards logFile and keeps lines from different threads from mixing.
QMutex logMutex;
QFile *logFile = nullptr;
QtMessageHandler previousHandler = nullptr;

const char *levelName(QtMsgType type) {
    switch (type) {
    case QtDebugMsg:
        return "debug";
    case QtInfoMsg:
        return "info";
    case QtWarningMsg:
        return "warning";
    case QtCriticalMsg:
        return "critical";
    case QtFatalMsg:
        return "fatal";
    }
    return "?";
}

void writeToLog(QtMsgType type, const QMessageLogContext &context, const QString &message) {
    {
        QMutexLocker lock(&logMutex);
        if (logFile) {
            const QByteArray line =
                QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toUtf8() + ' ' +
                levelName(type) + ' ' + (context.category ? context.category : "default") + ": " +
                message.toUtf8() + '\n';
            logFile->write(line);
            // Flushed per line so that the last messages before a crash reach the file.
            logFile->flush();
        }
    }
    // Called after the lock is released, so a slow handler does not keep other threads from the
    // file.
    if (previousHandler)
        previousHandler(type, context, message);
}

} // namespace

void startLogFile(const QString &path, qint64 limitBytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (QFileInfo(path).size() > limitBytes) {
        // rename() does not overwrite, so the older copy has to go first.
        QFile::remove(path + QStringLiteral(".1"));
        QFile::rename(path, path + QStringLiteral(".1"));
    }
    auto *file = new QFile(path);
    if (!file->open(QIODevice::Append | QIODevice::Text)) {
        qWarning("Log file %s cannot be written: %s", qPrintable(path),
                 qPrintable(file->errorString()));
        delete file;
        return;
    }
    {
        QMutexLocker lock(&logMutex);
        logFile = file;
    }
    // Needs to happen only once per process: a second install would return writeToLog itself,
    // which would then call itself.
    previousHandler = qInstallMessageHandler(writeToLog);
}

} // namespace dovrek
