/*
 * Builds the program's settings from built-in defaults, then the INI file, then the environment,
 * each later source overriding the earlier one. load() first gathers most values as text and
 * converts them after the sources are merged, so a value that was overridden is never checked. Bad
 * input does not stop it: a line goes into `problems`, and the default stays or, for the two
 * service addresses, an empty URL is stored. instance() loads on first use and keeps the result,
 * which setInstance() can replace.
 */
#include "Config.h"

#include <QFile>
#include <QSettings>
#include <QStandardPaths>

#include <optional>

namespace dovrek {

namespace {

constexpr auto kDefaultApiUrl = DOVREK_DEFAULT_API_URL;
// The card-payment service's public API.
constexpr auto kDefaultCardApi = "https://api.stripe.com";

// Ties the name used in the settings to the member it sets, so that one loop can serve all the
// timings.
struct TimingField {
    const char *name;
    Millis Timings::*field;
};

// Timings::apply() and Timings::names() both work from this table; a member of Timings without a
// row here cannot be overridden and is reported as unknown.
constexpr TimingField kTimingFields[] = {
    {"startupCheckDelay", &Timings::startupCheckDelay},
    {"downloadRetryDelay", &Timings::downloadRetryDelay},
    {"offlineRetryFirst", &Timings::offlineRetryFirst},
    {"offlineRetryMax", &Timings::offlineRetryMax},
    {"retryAfterMax", &Timings::retryAfterMax},
    {"secureStoreTimeout", &Timings::secureStoreTimeout},
    {"selfUpdateInterval", &Timings::selfUpdateInterval},
    {"instanceKnockTimeout", &Timings::instanceKnockTimeout},
    {"httpConnectTimeout", &Timings::httpConnectTimeout},
    {"httpReceiveTimeout", &Timings::httpReceiveTimeout},
    {"refreshTimeout", &Timings::refreshTimeout},
    {"sessionLockWait", &Timings::sessionLockWait},
    {"sessionLockStale", &Timings::sessionLockStale},
    {"signInPoll", &Timings::signInPoll},
    {"signInDeadline", &Timings::signInDeadline},
    {"friendsPanelRefresh", &Timings::friendsPanelRefresh},
    {"friendsScreenRefresh", &Timings::friendsScreenRefresh},
    {"friendsSearchDelay", &Timings::friendsSearchDelay},
    {"catalogSearchDelay", &Timings::catalogSearchDelay},
    {"appRecordReuse", &Timings::appRecordReuse},
    {"lanPeersPublish", &Timings::lanPeersPublish},
    {"chatWindowPoll", &Timings::chatWindowPoll},
    {"qpayCheck", &Timings::qpayCheck},
    {"cardAuthenticationPoll", &Timings::cardAuthenticationPoll},
    {"cardAuthenticationDeadline", &Timings::cardAuthenticationDeadline},
    {"cardPollBackoffMax", &Timings::cardPollBackoffMax},
    {"carouselRotation", &Timings::carouselRotation},
    {"lanAnnounceInterval", &Timings::lanAnnounceInterval},
    {"lanScanWindow", &Timings::lanScanWindow},
    {"lanConnectTimeout", &Timings::lanConnectTimeout},
    {"lanFileRetention", &Timings::lanFileRetention},
    {"lanHeaderDeadline", &Timings::lanHeaderDeadline},
    {"lanFileStall", &Timings::lanFileStall},
    {"lanSendStall", &Timings::lanSendStall},
    {"lanRateWindow", &Timings::lanRateWindow},
    {"lanNotifyInterval", &Timings::lanNotifyInterval},
    {"databaseBusyTimeout", &Timings::databaseBusyTimeout},
    {"selfUpdateExitWait", &Timings::selfUpdateExitWait},
};

// Reads "a=1, b=2" as a to 1 and b to 2. The split is at the first '=', so a value may contain
// more of them; a later duplicate replaces the earlier. An item without '=' gets an empty value,
// which Timings::apply() reports as not a number.
QHash<QString, QString> parsePairs(const QString &text) {
    QHash<QString, QString> pairs;
    for (const QString &item : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const qsizetype eq = item.indexOf(QLatin1Char('='));
        if (eq < 0)
            pairs.insert(item.trimmed(), QString());
        else
            pairs.insert(item.left(eq).trimmed(), item.mid(eq + 1).trimmed());
    }
    return pairs;
}

// A static inside a function is built on the first call, so it does not depend on the order in
// which other globals are set up. The empty optional means that nothing has been loaded or set
// yet.
std::optional<Config> *g_instance() {
    static std::optional<Config> instance;
    return &instance;
}

} // namespace

// Names must match exactly, case included. Zero is accepted; a negative or unreadable value leaves
// the member as it was. With `errors` null the same entries are skipped without a report.
void Timings::apply(const QHash<QString, QString> &overrides, QStringList *errors) {
    for (auto it = overrides.cbegin(); it != overrides.cend(); ++it) {
        bool known = false;
        for (const auto &f : kTimingFields) {
            if (it.key() != QLatin1String(f.name))
                continue;
            known = true;
            bool ok = false;
            const qlonglong ms = it.value().toLongLong(&ok);
            if (ok && ms >= 0)
                this->*f.field = Millis(ms);
            else if (errors)
                *errors << QStringLiteral("timing %1: not a number of milliseconds: %2")
                               .arg(it.key(), it.value());
        }
        if (!known && errors)
            *errors << QStringLiteral("unknown timing: %1").arg(it.key());
    }
}

QStringList Timings::names() {
    QStringList out;
    for (const auto &f : kTimingFields)
        out << QLatin1String(f.name);
    return out;
}

QString Config::defaultSettingsFile() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Dovrek/dovrek.conf");
}

// The order of the steps gives the precedence: file values are read with the defaults as fallback,
// and the environment is laid over them before anything is converted.
Config Config::load(const QProcessEnvironment &env) {
    Config c;
    QString apiUrl = QString::fromUtf8(kDefaultApiUrl);
    QString cardApi = QString::fromUtf8(kDefaultCardApi);
    c.lanBroadcast = QStringLiteral("255.255.255.255");

    const QString file = env.value(QStringLiteral("DOVREK_CONFIG"), defaultSettingsFile());
    // Recorded even when no such file exists; a missing file is not a problem, and the defaults
    // and the environment then decide.
    c.settingsFile = file;
    QHash<QString, QString> timingOverrides;
    QString maxAnswerBytes;
    QString parallelDownloads;
    QString updateChecksAtOnce;
    QString downloadLimit;
    if (QFile::exists(file)) {
        QSettings s(file, QSettings::IniFormat);
        apiUrl = s.value(QStringLiteral("api_url"), apiUrl).toString();
        c.caFile = s.value(QStringLiteral("ca_file")).toString();
        cardApi = s.value(QStringLiteral("card_api"), cardApi).toString();
        c.cardKey = s.value(QStringLiteral("card_key")).toString();
        c.lanBroadcast = s.value(QStringLiteral("lan_broadcast"), c.lanBroadcast).toString();
        // Numbers stay text for now, so that the environment can still replace them and a bad one
        // is reported once, for the value that won.
        maxAnswerBytes = s.value(QStringLiteral("max_answer_bytes")).toString();
        parallelDownloads = s.value(QStringLiteral("parallel_downloads")).toString();
        updateChecksAtOnce = s.value(QStringLiteral("update_checks_at_once")).toString();
        downloadLimit = s.value(QStringLiteral("download_limit")).toString();
        s.beginGroup(QStringLiteral("timings"));
        for (const QString &key : s.childKeys())
            timingOverrides.insert(key, s.value(key).toString());
        s.endGroup();
    }

    // A variable that is set but empty still replaces the file's value. For the numeric settings
    // that brings back the built-in default, because empty text is skipped when they are read.
    auto fromEnv = [&env](const char *name, QString &target) {
        const QString key = QLatin1String(name);
        if (env.contains(key))
            target = env.value(key);
    };
    fromEnv("DOVREK_API_URL", apiUrl);
    fromEnv("DOVREK_CA_FILE", c.caFile);
    fromEnv("DOVREK_CARD_API", cardApi);
    fromEnv("DOVREK_CARD_KEY", c.cardKey);
    fromEnv("DOVREK_LAN_BROADCAST", c.lanBroadcast);
    fromEnv("DOVREK_MAX_ANSWER_BYTES", maxAnswerBytes);
    fromEnv("DOVREK_PARALLEL_DOWNLOADS", parallelDownloads);
    fromEnv("DOVREK_UPDATE_CHECKS_AT_ONCE", updateChecksAtOnce);
    fromEnv("DOVREK_DOWNLOAD_LIMIT", downloadLimit);
    // A whole number from `least` to `most`; anything else is reported and
    // leaves the default.
    const auto readNumber = [&c](const QString &text, const char *key, qint64 least, qint64 most,
                                 auto &target) {
        if (text.isEmpty())
            return;
        bool ok = false;
        const qint64 value = text.trimmed().toLongLong(&ok);
        // The range is tested on the full qint64 before the cast to the target's own type. With 1
        // to 8, "8" is taken, while "9" and "x" are reported and leave the target alone.
        if (ok && value >= least && value <= most)
            target = std::remove_reference_t<decltype(target)>(value);
        else
            c.problems << QStringLiteral("%1 is not a number from %2 to %3: %4")
                              .arg(QLatin1String(key))
                              .arg(least)
                              .arg(most)
                              .arg(text);
    };
    readNumber(parallelDownloads, "parallel_downloads", 1, 8, c.parallelDownloads);
    readNumber(updateChecksAtOnce, "update_checks_at_once", 1, 16, c.updateChecksAtOnce);
    // Zero is allowed here, unlike for the two counts above; the top is 2^40, or
    // 1,099,511,627,776.
    readNumber(downloadLimit, "download_limit", 0, qint64(1) << 40, c.downloadLimit);
    if (!maxAnswerBytes.isEmpty()) {
        bool ok = false;
        const qint64 bytes = maxAnswerBytes.trimmed().toLongLong(&ok);
        if (ok && bytes > 0)
            c.maxAnswerBytes = bytes;
        else
            c.problems << QStringLiteral("max_answer_bytes is not a positive number: %1")
                              .arg(maxAnswerBytes);
    }
    // Merged key by key: a timing named in the environment replaces the file's entry of that name,
    // and the file's other timings stay. Applying them after the merge means that an overridden
    // file value is not reported.
    timingOverrides.insert(parsePairs(env.value(QStringLiteral("DOVREK_TIMINGS"))));
    c.timings.apply(timingOverrides, &c.problems);

    // Any value but exactly "0" turns this on, an empty one too; without the variable the default
    // stays.
    if (env.contains(QStringLiteral("DOVREK_LAUNCH_AT_LOGIN")))
        c.launchAtLogin = env.value(QStringLiteral("DOVREK_LAUNCH_AT_LOGIN")) != QLatin1String("0");

    if (env.contains(QStringLiteral("DOVREK_INSTANCE_PORT"))) {
        bool ok = false;
        const uint port = env.value(QStringLiteral("DOVREK_INSTANCE_PORT")).toUInt(&ok);
        // Checked before the narrowing to quint16, which would turn 65536 into 0.
        if (ok && port > 0 && port < 65536)
            c.instancePort = quint16(port);
        else
            c.problems << QStringLiteral("DOVREK_INSTANCE_PORT is not a port number");
    }

    // The backend is reached by HTTPS only; anything else is refused here so
    // that no request ever leaves in the clear.
    QUrl url(apiUrl.trimmed());
    while (url.path().endsWith(QLatin1Char('/')))
        url.setPath(url.path().chopped(1));
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty()) {
        c.problems << QStringLiteral("backend address must be an https:// origin: %1").arg(apiUrl);
        // Leaves apiUrl either an https address with a host or empty; load() still returns, and
        // `problems` holds the reason.
        url = QUrl();
    }
    c.apiUrl = url;

    // Card details travel to the card service only, and only encrypted.
    QUrl card(cardApi.trimmed());
    while (card.path().endsWith(QLatin1Char('/')))
        card.setPath(card.path().chopped(1));
    if (!card.isValid() || card.scheme() != QLatin1String("https") || card.host().isEmpty()) {
        c.problems
            << QStringLiteral("card service address must be an https:// address: %1").arg(cardApi);
        // The same rule as for the backend: a refused address is stored as empty and does not fall
        // back to the default service.
        card = QUrl();
    }
    c.cardApi = card;
    return c;
}

// The file and the environment are read on the first call only; later changes to them are not
// seen. A setInstance() before that call prevents the load altogether.
const Config &Config::instance() {
    auto *slot = g_instance();
    if (!slot->has_value())
        *slot = load();
    return **slot;
}

// Once a configuration is held, this assigns into the same object, so references handed out by
// instance() stay valid and show the new values.
void Config::setInstance(const Config &config) {
    *g_instance() = config;
}

} // namespace dovrek
