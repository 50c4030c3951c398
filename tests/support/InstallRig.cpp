/*
 * Wires up what a download or install test runs against: `start` publishes the log path, brings up
 * the HTTPS backend and hands its client settings to `buildClient`. The installer a test launches
 * writes to that log, and `startedFiles` parses it back into argument lists. A test that calls
 * `buildClient` alone gets no server, log path or installer bytes.
 */
#include "InstallRig.h"

#include "TestSupport.h"

#include "core/platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

using namespace std::chrono_literals;

namespace dovrek::test {

bool InstallRig::start() {
    if (!dir.isValid()) {
        m_error = dir.errorString();
        return false;
    }
    log = dir.filePath(QStringLiteral("installer.log"));
    // Child processes inherit the environment, so this has to be set before the first install
    // starts.
    qputenv("DOVREK_TEST_INSTALLER_LOG", QFile::encodeName(log));
    server = std::make_unique<TestHttpsBackend>(dir.filePath(QStringLiteral("ca")));
    if (!server->isValid()) {
        m_error = server->error();
        return false;
    }
    Config clientConfig = server->clientConfig();
    clientConfig.timings.httpConnectTimeout = 5s;
    clientConfig.timings.httpReceiveTimeout = 10s;
    buildClient(clientConfig);
    installer = readFile(QStringLiteral(RECORDING_INSTALLER));
    if (installer.isEmpty()) {
        m_error = QStringLiteral("The recording installer cannot be read: ") + RECORDING_INSTALLER;
        return false;
    }
    return true;
}

void InstallRig::buildClient(const Config &clientConfig) {
    config = clientConfig;
    // Later parts take raw pointers to earlier ones, so `manager` follows `api` and `db`, and
    // `notifier` comes last.
    api = std::make_unique<ApiClient>(&storage, config);
    db = std::make_unique<AppDatabase>(dir.filePath(QStringLiteral("dovrek.db")));
    manager = std::make_unique<DownloadManager>(api.get(), db.get());
    notifier = std::make_unique<DownloadNotifier>(manager.get());
}

QList<QStringList> InstallRig::startedFiles() const {
    QList<QStringList> out;
    for (const QByteArray &line : readFile(log).split('\n')) {
        QStringList words;
        // A line that is no JSON array, such as "overlap" or the empty piece after the last
        // newline, yields no words and is skipped.
        for (const QJsonValue &v : QJsonDocument::fromJson(line).array())
            words << v.toString();
        if (!words.isEmpty())
            out << words;
    }
    return out;
}

QStringList InstallRig::installFolders() const {
    return QDir(Paths::privateTempDir())
        .entryList({QStringLiteral("dovrek-install-*")}, QDir::Dirs | QDir::NoDotAndDotDot);
}

void InstallRig::removeInstallFolders() const {
    for (const QString &folder : installFolders())
        QDir(Paths::join(Paths::privateTempDir(), folder)).removeRecursively();
}

} // namespace dovrek::test
