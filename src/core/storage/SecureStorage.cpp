/*
 * Reads, writes and deletes single string entries of the system keychain, one QtKeychain job for
 * each operation. The public methods pair a fixed key with the private read(), write() and
 * remove(), which make a job, wait for its `finished` signal and turn its error code into a value
 * or a thrown Error. Methods that touch several entries start all their jobs before awaiting the
 * first. The entries are independent of each other, so a group is not stored as one unit, and
 * callers that need the session kept whole hold SessionLock around the calls.
 */
#include "SecureStorage.h"

#include "core/config/Error.h"
#include "core/platform/OrderlyExit.h"

#include <QCoroSignal>
#include <QTimer>
#include <QUuid>
#include <qt6keychain/keychain.h>

#include <memory>

namespace dovrek {

// The service name and the keys together address the entries already in users' stores: after a
// change to one of these strings the old entry is no longer found.
const QString SecureStorage::kServiceName = QStringLiteral("Dovrek");
const QString SecureStorage::kAccessToken = QStringLiteral("access_token");
const QString SecureStorage::kRefreshToken = QStringLiteral("refresh_token");
const QString SecureStorage::kUserId = QStringLiteral("user_id");
const QString SecureStorage::kUserEmail = QStringLiteral("user_email");
const QString SecureStorage::kDisplayName = QStringLiteral("display_name");
const QString SecureStorage::kUserRole = QStringLiteral("user_role");
const QString SecureStorage::kNickname = QStringLiteral("nickname");
const QString SecureStorage::kThemeMode = QStringLiteral("theme_mode");
const QString SecureStorage::kSessionGeneration = QStringLiteral("session_generation");

namespace {

// The coroutine resumes from inside the job's own `finished` signal, so the job must outlive that
// call; deleteLater leaves the deletion to the event loop.
struct DeleteLater {
    void operator()(QObject *o) const { o->deleteLater(); }
};

// Makes a job that the caller owns. Auto-delete is turned off because a QtKeychain job otherwise
// deletes itself once finished, while read(), write() and remove() still ask it for its error and
// data, and the unique_ptr would then delete it a second time.
template <typename JobT> std::unique_ptr<JobT, DeleteLater> makeJob(const QString &key) {
    std::unique_ptr<JobT, DeleteLater> job(new JobT(SecureStorage::kServiceName));
    job->setAutoDelete(false);
    // A secret must never land in a plain settings file.
    job->setInsecureFallback(false);
    job->setKey(key);
    return job;
}

// Starts the job once the caller is suspended on its `finished` signal, so an
// immediate answer cannot be missed.
QCoro::Task<void> run(QKeychain::Job *job) {
    // The job is also the timer's context object, so a job destroyed before the event loop runs is
    // not started.
    QTimer::singleShot(0, job, [job] { job->start(); });
    co_await qCoro(job, &QKeychain::Job::finished);
}

// Builds for example: Secure store: cannot read "user_id", followed by a colon and the job's own
// error text when it has one.
QString describe(const char *action, const QString &key, const QKeychain::Job &job) {
    QString text = QStringLiteral("Secure store: cannot %1 \"%2\"").arg(QLatin1String(action), key);
    if (!job.errorString().isEmpty())
        text += QStringLiteral(": ") + job.errorString();
    return text;
}

} // namespace

// An entry that holds an empty string stays a string in the map; only an absent one turns into a
// null QVariant.
QVariantMap StoredUser::toVariantMap() const {
    auto value = [](const std::optional<QString> &v) {
        return v ? QVariant(*v) : QVariant();
    };
    return {{QStringLiteral("id"), value(id)},
            {QStringLiteral("email"), value(email)},
            {QStringLiteral("displayName"), value(displayName)},
            {QStringLiteral("role"), value(role)}};
}

SecureStorage::SecureStorage(QObject *parent)
    : QObject(parent) {}

// clearAll() deletes just what is listed here, so a key added above must be added here too, or its
// value outlives a sign-out. Nickname and theme mode are in the list and go with the session.
QStringList SecureStorage::allKeys() {
    return {kAccessToken, kRefreshToken, kUserId,    kUserEmail,        kDisplayName,
            kUserRole,    kNickname,     kThemeMode, kSessionGeneration};
}

// Keeps three outcomes apart: a value (which may be an empty string), no entry, and a store that
// failed. The last one throws, so that a locked or absent store is not mistaken for a signed-out
// user.
QCoro::Task<std::optional<QString>> SecureStorage::read(const QString &key) {
    auto job = makeJob<QKeychain::ReadPasswordJob>(key);
    co_await run(job.get());
    switch (job->error()) {
    case QKeychain::NoError:
        co_return job->textData();
    case QKeychain::EntryNotFound:
        co_return std::nullopt;
    default:
        throw Error(Error::Kind::Storage, describe("read", key, *job));
    }
}

QCoro::Task<void> SecureStorage::write(const QString &key, const QString &value) {
    // Lives in the coroutine's frame from before the job starts until the write has ended, also
    // when it ends by throwing.
    const OrderlyExit::PendingWrite pending;
    auto job = makeJob<QKeychain::WritePasswordJob>(key);
    job->setTextData(value);
    co_await run(job.get());
    if (job->error() != QKeychain::NoError)
        throw Error(Error::Kind::Storage, describe("write", key, *job));
}

QCoro::Task<void> SecureStorage::remove(const QString &key) {
    const OrderlyExit::PendingWrite pending;
    auto job = makeJob<QKeychain::DeletePasswordJob>(key);
    co_await run(job.get());
    // An entry that is already gone counts as deleted, so clearing a store that holds only some of
    // the keys succeeds.
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
        throw Error(Error::Kind::Storage, describe("delete", key, *job));
}

QCoro::Task<std::optional<QString>> SecureStorage::getAccessToken() {
    co_return co_await read(kAccessToken);
}

QCoro::Task<std::optional<QString>> SecureStorage::getRefreshToken() {
    co_return co_await read(kRefreshToken);
}

QCoro::Task<void> SecureStorage::saveTokens(const QString &accessToken,
                                            const QString &refreshToken) {
    // Tasks start at once; awaiting them in turn waits for both.
    auto access = write(kAccessToken, accessToken);
    auto refresh = write(kRefreshToken, refreshToken);
    co_await access;
    co_await refresh;
}

// Takes no lock itself: AuthNotifier::complete() takes SessionLock before it calls this.
QCoro::Task<void> SecureStorage::saveNewSession(const QString &accessToken,
                                                const QString &refreshToken) {
    // The new generation is a temporary that dies at the end of this line; that is enough, because
    // write() hands the value to its job before it first suspends.
    auto generation = write(kSessionGeneration, newSessionGeneration());
    auto access = write(kAccessToken, accessToken);
    auto refresh = write(kRefreshToken, refreshToken);
    co_await generation;
    co_await access;
    co_await refresh;
}

// Reads as none after clearAll(), which deletes the generation along with the tokens.
QCoro::Task<std::optional<QString>> SecureStorage::getSessionGeneration() {
    co_return co_await read(kSessionGeneration);
}

QCoro::Task<void> SecureStorage::saveSessionGeneration(const QString &generation) {
    co_await write(kSessionGeneration, generation);
}

// A random UUID, 36 characters without its braces, so two sign-ins do not share a value.
QString SecureStorage::newSessionGeneration() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Four separate entries: if one write fails, the others may still be stored.
// AuthNotifier::loadSavedUser() therefore restores a user only when all four are there.
QCoro::Task<void> SecureStorage::saveUser(const QString &id, const QString &email,
                                          const QString &displayName, const QString &role) {
    auto a = write(kUserId, id);
    auto b = write(kUserEmail, email);
    auto c = write(kDisplayName, displayName);
    auto d = write(kUserRole, role);
    co_await a;
    co_await b;
    co_await c;
    co_await d;
}

// The four reads overlap, and the awaits only collect their results. A missing entry empties its
// own field, while a failed read throws and gives no user at all.
QCoro::Task<StoredUser> SecureStorage::getUser() {
    auto id = read(kUserId);
    auto email = read(kUserEmail);
    auto displayName = read(kDisplayName);
    auto role = read(kUserRole);
    StoredUser user;
    user.id = co_await id;
    user.email = co_await email;
    user.displayName = co_await displayName;
    user.role = co_await role;
    co_return user;
}

QCoro::Task<std::optional<QString>> SecureStorage::getNickname() {
    co_return co_await read(kNickname);
}

QCoro::Task<void> SecureStorage::saveNickname(const QString &nickname) {
    co_await write(kNickname, nickname);
}

QCoro::Task<std::optional<QString>> SecureStorage::getThemeMode() {
    co_return co_await read(kThemeMode);
}

QCoro::Task<void> SecureStorage::saveThemeMode(const QString &value) {
    co_await write(kThemeMode, value);
}

QCoro::Task<void> SecureStorage::clearAll() {
    std::vector<QCoro::Task<void>> deletions;
    for (const QString &key : allKeys())
        deletions.push_back(remove(key));
    for (auto &deletion : deletions)
        co_await deletion;
}

} // namespace dovrek
