#pragma once

#include "TestHttpsBackend.h"

#include "core/api/ApiClient.h"
#include "core/config/Config.h"
#include "core/db/AppDatabase.h"
#include "core/storage/SecureStorage.h"
#include "features/downloads/DownloadManager.h"
#include "features/downloads/DownloadNotifier.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace dovrek::test {

// What a test of downloads and installs runs against: a temporary folder, the
// HTTPS test backend, the secure store, an API client of the backend, a
// database file in the folder, and the download manager with its notifier.
// Installs run the recording installer (RECORDING_INSTALLER), which logs each
// start to `log`.
class InstallRig {
public:
    // Starts the backend and builds the client's parts against it; false,
    // with error(), when the backend or the recording installer is missing.
    bool start();
    // Builds the client's parts alone, against a backend of the test's own.
    void buildClient(const Config &clientConfig);
    QString error() const { return m_error; }

    // The starts the recording installer logged, oldest first: the file
    // started, then its arguments.
    QList<QStringList> startedFiles() const;

    // The folders downloads were put in, by name, under the temporary folder.
    QStringList installFolders() const;
    void removeInstallFolders() const;

    QTemporaryDir dir;
    std::unique_ptr<TestHttpsBackend> server;
    SecureStorage storage;
    Config config; // the API client's
    std::unique_ptr<ApiClient> api;
    std::unique_ptr<AppDatabase> db;
    std::unique_ptr<DownloadManager> manager;
    std::unique_ptr<DownloadNotifier> notifier;
    QByteArray installer; // the recording installer's bytes
    QString log;          // where it logs its starts

private:
    QString m_error;
};

} // namespace dovrek::test
