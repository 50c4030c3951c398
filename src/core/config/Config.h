#pragma once

#include <QHash>
#include <QProcessEnvironment>
#include <QString>
#include <QUrl>
#include <chrono>

namespace dovrek {

using Millis = std::chrono::milliseconds;

// Every interval and deadline of the client, with the product's values as
// defaults. Tests and isolated runs shorten them through the configuration.
struct Timings {
    Millis startupCheckDelay{2'000};
    Millis selfUpdateInterval{1'800'000};
    Millis instanceKnockTimeout{2'000};
    Millis httpConnectTimeout{15'000};
    Millis httpReceiveTimeout{30'000};
    Millis refreshTimeout{10'000};
    // Sign-in, sign-out and renewal take turns across processes: each waits
    // this long for the others (longer than a renewal may take), and a lock
    // whose holder stopped keeping it fresh this long is taken over.
    Millis sessionLockWait{15'000};
    Millis sessionLockStale{30'000};
    Millis signInPoll{2'000};
    Millis signInDeadline{180'000};
    Millis friendsPanelRefresh{20'000};
    Millis friendsScreenRefresh{15'000};
    Millis friendsSearchDelay{380}; // quiet time after the last keystroke before a user search
    Millis catalogSearchDelay{250}; // quiet time after the last keystroke before a catalogue search
    Millis appRecordReuse{300'000}; // an app record fetched this recently answers the update check
    Millis chatWindowPoll{3'000};
    Millis qpayCheck{3'000};
    Millis cardAuthenticationPoll{2'000}; // card payment waiting for the bank's authentication
    // How long a card payment is watched for the bank's answer, and the
    // longest pause between asks after the card service failed to answer.
    Millis cardAuthenticationDeadline{900'000};
    Millis cardPollBackoffMax{30'000};
    Millis carouselRotation{6'000};
    Millis lanAnnounceInterval{5'000};
    Millis lanScanWindow{6'000};
    Millis lanPeersPublish{100}; // a scan shows the peers it heard at most this often
    Millis lanConnectTimeout{5'000};
    Millis lanFileRetention{3'600'000};
    Millis lanHeaderDeadline{30'000};
    // An installer download cut off by the network tries again after this
    // long, resuming where it stopped, for up to kDownloadAttempts tries.
    Millis downloadRetryDelay{3'000};
    // After a background request to the backend failed, the next one waits
    // from offlineRetryFirst up to a ceiling that doubles with every failure
    // up to offlineRetryMax (RetryRule), and at least as long as the answer's
    // Retry-After, of which at most retryAfterMax is honoured.
    Millis offlineRetryFirst{5'000};
    Millis offlineRetryMax{300'000};
    Millis retryAfterMax{3'600'000};
    // The longest wait for the secure store to answer one read or write.
    Millis secureStoreTimeout{10'000};
    Millis lanFileStall{60'000}; // a file connection silent this long is dropped
    Millis lanSendStall{30'000}; // a send whose peer reads nothing this long fails
    // What one LAN address may send, and how many notifications show, is
    // counted per window of this length.
    Millis lanRateWindow{60'000};
    Millis lanNotifyInterval{10'000}; // one desktop notification per LAN address at most this often
    Millis databaseBusyTimeout{5'000}; // wait for another process's lock on the database file
    // Before the self-update ends the process: chat windows closing, secure-store writes ending.
    Millis selfUpdateExitWait{5'000};

    // Applies "name=milliseconds" pairs; unknown names and bad numbers are
    // reported in `errors` and leave the value alone.
    void apply(const QHash<QString, QString> &overrides, QStringList *errors = nullptr);
    static QStringList names();
};

// The client's configuration, read once per process from the settings file and
// the environment (the environment wins). Chat-window processes inherit the
// environment and read the same file, so they see the same values.
//
// Environment: DOVREK_API_URL, DOVREK_CA_FILE, DOVREK_CARD_API, DOVREK_CARD_KEY,
// DOVREK_LAN_BROADCAST, DOVREK_LAUNCH_AT_LOGIN, DOVREK_TIMINGS ("name=ms,name=ms"),
// DOVREK_INSTANCE_PORT, DOVREK_MAX_ANSWER_BYTES, DOVREK_UPDATE_CHECKS_AT_ONCE, DOVREK_CONFIG
// (path of the settings file).
class Config {
public:
    QUrl apiUrl;          // HTTPS origin of the backend, no path
    QString caFile;       // extra trusted CA certificates (PEM), may be empty
    QUrl cardApi;         // HTTPS address of the card-payment service's API
    QString cardKey;      // card-payment publishable key, empty when not configured
    QString lanBroadcast; // destination of LAN announcements
    quint16 instancePort = 54987;
    // The largest answer of the backend or the card service that is read;
    // a larger one fails the request unread.
    qint64 maxAnswerBytes = 16 * 1024 * 1024;
    // How many installer downloads run at once; more wait in line.
    int parallelDownloads = 2;
    int updateChecksAtOnce = 4; // installed-app update requests in flight at once (1-16)
    // The most the installer downloads receive together, in bytes per
    // second; 0 for no limit.
    qint64 downloadLimit = 0;
    bool launchAtLogin = true; // DOVREK_LAUNCH_AT_LOGIN=0 skips the registration (development runs)
    QString settingsFile;      // the file read, where the user's own settings are written
    Timings timings;
    QStringList problems; // configuration mistakes found while loading

    static QString defaultSettingsFile();
    static Config load(const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment());

    // The process-wide configuration, loaded on first use.
    static const Config &instance();
    // Replaces the process-wide configuration (tests).
    static void setInstance(const Config &config);
};

} // namespace dovrek
