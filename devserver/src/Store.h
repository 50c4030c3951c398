#pragma once

#include "Accounts.h"
#include "Catalog.h"
#include "Installers.h"
#include "Options.h"
#include "Payments.h"
#include "Social.h"

#include <QJsonObject>
#include <httplib.h>
#include <memory>
#include <mutex>
#include <optional>

namespace dovrek::devserver {

// Everything the server knows, behind one lock: handlers take the lock for
// the whole of their work on the state, never while streaming a file.
// The state is saved to DIR/state.json after each change, written to a
// temporary file and renamed, so a crash never leaves a damaged file.
class Store {
public:
    struct Paths {
        QString dataDir;
        QString stateFile;
        QString assetsDir;     // served at /assets/
        QString installersDir; // app installers, one folder per app id
        QString clientDir;     // installers of the client itself
        QString uploadsDir;    // chat uploads, one folder per upload id
    };
    struct ClientRelease {
        QString version;
        bool forceUpdate = false;
        QString changelog;
        InstallerFile installer;
    };

    explicit Store(const Options &options);

    // Reads the seed, makes the images and installers, then loads the saved
    // state (or seeds a fresh one). Throws std::runtime_error on a damaged
    // state file or missing inputs.
    void initialise();

    std::unique_lock<std::mutex> lock() { return std::unique_lock(m_mutex); }
    const Paths &paths() const { return m_paths; }
    const Options &options() const { return m_options; }
    QString baseUrl() const { return m_baseUrl; }
    void setBaseUrl(const QString &url) { m_baseUrl = url; }

    Accounts &accounts() { return m_accounts; }
    Catalog &catalog() { return m_catalog; }
    Social &social() { return m_social; }
    Payments &payments() { return m_payments; }

    // Requests to exactly `path` answer `status` until `untilMs` (the control
    // interface's outage of one path); status 0 ends it.
    void setPathFault(const QString &path, int status, qint64 untilMs);
    // The status a request to `path` answers at `nowMs`, if it is failing.
    std::optional<int> pathFault(const QString &path, qint64 nowMs) const;

    // The signed-in user of a request (bearer token); throws ApiError 401.
    QString authenticate(const httplib::Request &req, qint64 now);
    // The user that automatic sign-in approval picks.
    QString autoApproveUserId() const;

    // A new version with a new installer and digest; with `tampered`, the
    // installer file served afterwards is not the one the digest names (as a
    // download host that hands out altered files would).
    void setAppVersion(App &app, const QString &version, bool tampered = false);
    const ClientRelease &clientRelease() const { return m_client; }
    void setClientRelease(const QString &version, bool forceUpdate, const QString &changelog);

    void save();

private:
    InstallerFile writeAppInstaller(const App &app);
    void seedFresh(const Seed &seed, qint64 now);

    Options m_options;
    Paths m_paths;
    std::mutex m_mutex;
    QString m_faultPath;
    int m_faultStatus = 0;
    qint64 m_faultUntil = 0;
    QString m_baseUrl;
    std::unique_ptr<Installers> m_installers;
    Accounts m_accounts;
    Catalog m_catalog;
    Social m_social;
    Payments m_payments;
    ClientRelease m_client;
};

} // namespace dovrek::devserver
