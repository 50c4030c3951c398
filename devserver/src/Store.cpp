/*
 * Builds the server's whole state at start and keeps it on disk. Users and apps come from the seed
 * on every start; a saved state file is then laid over them, or, without one, the seed's
 * friendships, messages, reviews and licences are added. The constructor only works out paths and
 * settings, so initialise() has to run before anything that writes an installer, because it
 * creates the installer writer. The methods here take no lock themselves, and those that change
 * the version of an app or of the client leave saving to their caller.
 */
#include "Store.h"

#include "ApiError.h"
#include "AssetGenerator.h"
#include "Clock.h"
#include "HttpUtil.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSaveFile>

#include <cstdio>
#include <stdexcept>

namespace dovrek::devserver {

namespace {

// Stored in the state file and compared on load. Raising it makes initialise() refuse every older
// file until it is moved away or --reset is given.
constexpr int kStateVersion = 1;

// Turns the options' seconds into milliseconds. The cast comes before the multiplication so that
// the product is 64-bit: 30 days is 2,592,000 s, and 2,592,000,000 ms would not fit a 32-bit int.
Accounts::Settings accountSettings(const Options &o) {
    return {qint64(o.accessTtl) * 1000, qint64(o.refreshTtl) * 1000, qint64(o.refreshGrace) * 1000,
            qint64(o.signInTtl) * 1000};
}

[[noreturn]] void fail(const QString &what) {
    throw std::runtime_error(what.toStdString());
}

} // namespace

Store::Store(const Options &options)
    : m_options(options)
    , m_accounts(accountSettings(options))
    , m_social(options.botReplyDelayMs)
    , m_payments(qint64(options.qpayPayDelay) * 1000) {
    const QString dir = options.dataDir;
    // Filled by position, so the order here must follow the order of the fields in the paths
    // struct.
    m_paths = {dir,
               dir + QStringLiteral("/state.json"),
               options.assetsDir,
               dir + QStringLiteral("/files/installers"),
               dir + QStringLiteral("/files/client"),
               dir + QStringLiteral("/uploads")};
    m_baseUrl = QStringLiteral("https://%1:%2").arg(options.hostName).arg(options.port);
}

void Store::initialise() {
    for (const QString &dir : {m_paths.dataDir, m_paths.assetsDir, m_paths.installersDir,
                               m_paths.clientDir, m_paths.uploadsDir})
        if (!QDir().mkpath(dir))
            fail(QStringLiteral("cannot create %1").arg(dir));
    // A reset drops the saved state, uploads and installers but keeps the assets directory. With
    // the state file gone, the code below takes the fresh-seed branch.
    if (m_options.reset) {
        QFile::remove(m_paths.stateFile);
        QDir(m_paths.uploadsDir).removeRecursively();
        QDir(m_paths.installersDir).removeRecursively();
        QDir(m_paths.clientDir).removeRecursively();
        QDir().mkpath(m_paths.uploadsDir);
    }

    // One instant serves both loading and scaling, so relative times in the seed and in the
    // generated entries count back from the same moment.
    const qint64 now = nowMs();
    Seed seed = Seed::load(m_options.seedDir, now);
    seed.scaleUp(m_options.scale, now);
    m_installers = std::make_unique<Installers>(m_options.installerPath);

    const AssetGenerator assets(m_paths.assetsDir);
    // Generated entries share the pictures of the seed entry they copy.
    std::vector<User> users;
    QHash<QString, QString> avatars;
    for (const SeedUser &u : seed.users) {
        // A copied avatar is looked up among the users already handled, so the source user must
        // come earlier in the list; otherwise the lookup yields an empty string.
        const QString avatar = u.avatarOf.isEmpty() ? assets.avatar(u) : avatars.value(u.avatarOf);
        avatars.insert(u.id, avatar);
        users.push_back({u.id, u.email, u.displayName, u.role, u.online, u.bot, avatar});
    }
    m_accounts.setUsers(std::move(users));
    // Checked once the users are set, so that autoApproveUserId() can later dereference its lookup
    // without testing it.
    if (!m_options.signInUser.isEmpty() && !m_accounts.findByIdOrEmail(m_options.signInUser))
        fail(QStringLiteral("--sign-in-user: no seed user has the id or e-mail %1")
                 .arg(m_options.signInUser));

    std::vector<App> apps;
    QHash<QString, AssetGenerator::AppImages> pictures;
    for (const SeedApp &s : seed.apps) {
        // The same ordering rule as for avatars, but keyed by slug: the copied app has to precede
        // its copies.
        const AssetGenerator::AppImages images =
            s.picturesOf.isEmpty() ? assets.forApp(s) : pictures.value(s.picturesOf);
        pictures.insert(s.slug, images);
        apps.push_back({s, {}, images.icon, images.banner, images.screenshots});
    }
    m_catalog.setApps(std::move(apps));

    QFile stateFile(m_paths.stateFile);
    if (stateFile.exists()) {
        if (!stateFile.open(QIODevice::ReadOnly))
            fail(QStringLiteral("cannot read %1: %2")
                     .arg(m_paths.stateFile, stateFile.errorString()));
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(stateFile.readAll(), &error);
        // A missing or non-numeric version reads as 0, which differs from kStateVersion, so such a
        // file is refused too.
        if (error.error != QJsonParseError::NoError || !doc.isObject() ||
            doc.object().value(QStringLiteral("version")).toInt() != kStateVersion)
            fail(QStringLiteral(
                     "%1 is damaged or from another version; move it away or start with --reset")
                     .arg(m_paths.stateFile));
        const QJsonObject state = doc.object();
        m_accounts.restore(state.value(QStringLiteral("accounts")).toObject());
        m_catalog.restore(state.value(QStringLiteral("catalog")).toObject());
        m_social.restore(state.value(QStringLiteral("social")).toObject());
        m_payments.restore(state.value(QStringLiteral("payments")).toObject());
    } else {
        seedFresh(seed, now);
    }

    // Installers are rebuilt on every start: the test installer may have
    // been rebuilt since, and each file's digest goes into the catalogue.
    QDir(m_paths.installersDir).removeRecursively();
    for (App &app : m_catalog.apps())
        app.installer = writeAppInstaller(app);
    // The client release is not part of the state file, so each start goes back to the one given
    // in the options.
    setClientRelease(m_options.clientVersion, m_options.clientForceUpdate,
                     m_options.clientChangelog);
    save();
}

// Runs only when there is no state file; otherwise these records come from the restored state and
// the seed's are not added again.
void Store::seedFresh(const Seed &seed, qint64 now) {
    for (const auto &[a, b] : seed.friendships)
        m_social.addFriendship(a, b);
    for (const SeedRequest &r : seed.requests)
        m_social.addRequest(r.fromId, r.toId, r.createdAtMs);
    for (const SeedMessage &m : seed.messages)
        m_social.addMessage(m.fromId, m.toId, m.text, m.createdAtMs);
    for (const SeedReview &r : seed.reviews)
        m_catalog.seedReview(r);
    for (const SeedLicense &l : seed.licenses)
        m_payments.grant(l.userId, l.appId, QStringLiteral("seed"), now);
}

// The app's id is a directory of its own in the path. The size option is in MiB and becomes bytes
// in 64-bit arithmetic: 3 gives 3,145,728, and a slug without an entry gives 0.
InstallerFile Store::writeAppInstaller(const App &app) {
    const QString fileName = QStringLiteral("%1-setup-%2.exe").arg(app.info.slug, app.info.version);
    return m_installers->write(
        m_paths.installersDir + QLatin1Char('/') + app.info.id + QLatin1Char('/') + fileName,
        {{QStringLiteral("kind"), QStringLiteral("app")},
         {QStringLiteral("name"), app.info.name},
         {QStringLiteral("slug"), app.info.slug},
         {QStringLiteral("version"), app.info.version}},
        qint64(m_options.largeInstallers.value(app.info.slug)) * 1024 * 1024);
}

void Store::setAppVersion(App &app, const QString &version, bool tampered) {
    const QString oldPath = app.installer.path;
    app.info.version = version;
    app.installer = writeAppInstaller(app);
    // Setting the same version again writes to the same path, and removing the old path would then
    // delete the new file.
    if (oldPath != app.installer.path)
        QFile::remove(oldPath);
    if (tampered) {
        // Still a program that runs, but its bytes no longer match the digest.
        QFile file(app.installer.path);
        if (!file.open(QIODevice::Append) || file.write("tampered") != 8)
            throw std::runtime_error("Cannot alter " + app.installer.path.toStdString());
    }
}

void Store::setClientRelease(const QString &version, bool forceUpdate, const QString &changelog) {
    const QString oldPath = m_client.installer.path;
    m_client.version = version;
    m_client.forceUpdate = forceUpdate;
    m_client.changelog = changelog;
    // Only the file name uses the cleaned version; the release keeps the text as given. "2.0/beta
    // 1" becomes "2.0_beta_1", so a slash cannot lead into another directory.
    QString safeVersion = version;
    safeVersion.replace(QRegularExpression(QStringLiteral("[^0-9A-Za-z._-]")), QStringLiteral("_"));
    const QString path =
        m_paths.clientDir + QStringLiteral("/dovrek-setup-%1.exe").arg(safeVersion);
    m_client.installer =
        m_options.clientInstallerPath.isEmpty()
            ? m_installers->write(path, {{QStringLiteral("kind"), QStringLiteral("client")},
                                         {QStringLiteral("name"), QStringLiteral("Dovrek")},
                                         {QStringLiteral("slug"), QStringLiteral("dovrek")},
                                         {QStringLiteral("version"), version}})
            : Installers::copy(m_options.clientInstallerPath, path);
    if (!oldPath.isEmpty() && oldPath != m_client.installer.path)
        QFile::remove(oldPath);
}

// Besides checking the token, this is where due bot answers get posted, so they appear before the
// request reads any messages.
QString Store::authenticate(const httplib::Request &req, qint64 now) {
    const auto token = http::bearerToken(req);
    if (!token)
        throw ApiError::unauthorized(
            QStringLiteral("Sign in first: the request has no bearer token"));
    const QString userId = m_accounts.authenticate(*token, now);
    m_social.deliverDueReplies(now);
    return userId;
}

// Prefers the configured user, then the first who is not a bot, then simply the first; the last
// step needs a non-empty user list.
QString Store::autoApproveUserId() const {
    if (!m_options.signInUser.isEmpty())
        return m_accounts.findByIdOrEmail(m_options.signInUser)->id;
    for (const User &u : m_accounts.users())
        if (!u.bot)
            return u.id;
    return m_accounts.users().front().id;
}

void Store::save() {
    const QJsonObject state{{QStringLiteral("version"), kStateVersion},
                            {QStringLiteral("accounts"), m_accounts.toJson(nowMs())},
                            {QStringLiteral("catalog"), m_catalog.toJson()},
                            {QStringLiteral("social"), m_social.toJson()},
                            {QStringLiteral("payments"), m_payments.toJson()}};
    // QSaveFile writes to a temporary file and replaces the real one only on commit, so a failed
    // or interrupted save leaves the previous state intact.
    QSaveFile file(m_paths.stateFile);
    const QByteArray bytes = QJsonDocument(state).toJson(QJsonDocument::Indented);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        // The state in memory stays right; the next change tries again.
        std::fprintf(stderr, "devserver: cannot save %s: %s\n", qPrintable(m_paths.stateFile),
                     qPrintable(file.errorString()));
}

// Holds a single fault, so a new one replaces the last. Status 0 switches it off.
void Store::setPathFault(const QString &path, int status, qint64 untilMs) {
    m_faultPath = path;
    m_faultStatus = status;
    m_faultUntil = untilMs;
}

// The path must match exactly, and the end time is exclusive: with an end of 5000, the fault
// applies at 4999 but not at 5000.
std::optional<int> Store::pathFault(const QString &path, qint64 nowMs) const {
    if (m_faultStatus == 0 || nowMs >= m_faultUntil || path != m_faultPath)
        return std::nullopt;
    return m_faultStatus;
}

} // namespace dovrek::devserver
