/*
 * Keeps the session's tokens, the user's identity and a few settings as string entries of a
 * SecretStore. Getters and setters go through read(), write() or remove(), which hand the store's
 * task to noted(), so that its outcome updates m_reachable. Writes and deletions also pass through
 * stamped(), which renews the stamp file for the session's keys. The first Storage failure starts
 * a background probe, and m_probeRound makes sure that a newer probe, or an answer to some other
 * call, ends the older one.
 */
#include "SecureStorage.h"

#include "core/async/Detach.h"
#include "core/config/Config.h"
#include "core/config/Error.h"
#include "core/storage/KeychainStore.h"

#include <QCoroTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>
#include <QUuid>

#include <memory>

namespace dovrek {

// kServiceName also names the folder of the stamp file. The other strings are the entry names in
// the store: changing one leaves values saved under the old name unread, and clearAll() no longer
// deletes them.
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

QVariantMap StoredUser::toVariantMap() const {
    // A saved empty string stays a QVariant holding a string, distinct from the invalid QVariant()
    // of a missing entry.
    auto value = [](const std::optional<QString> &v) {
        return v ? QVariant(*v) : QVariant();
    };
    return {{QStringLiteral("id"), value(id)},
            {QStringLiteral("email"), value(email)},
            {QStringLiteral("displayName"), value(displayName)},
            {QStringLiteral("role"), value(role)}};
}

// The access token is the marker key, so its writes and removals are the ones that set and clear
// KeychainStore's marker file.
SecureStorage::SecureStorage(QObject *parent)
    : SecureStorage(std::make_unique<KeychainStore>(kServiceName, kAccessToken,
                                                    KeychainStore::defaultMarkerPath(),
                                                    Config::instance().timings.secureStoreTimeout),
                    parent) {}

SecureStorage::SecureStorage(std::unique_ptr<SecretStore> store, QObject *parent)
    : QObject(parent)
    , m_store(std::move(store)) {}

// Defined here because the header only forward-declares SecretStore, and unique_ptr needs the
// complete type to delete it.
SecureStorage::~SecureStorage() = default;

// The storage may be destroyed while the operation is awaited, so its members are reached through
// the QPointer afterwards. The result or exception reaches the caller either way.
template <typename T> QCoro::Task<T> SecureStorage::noted(QCoro::Task<T> operation) {
    QPointer<SecureStorage> self(this);
    try {
        if constexpr (std::is_void_v<T>) {
            co_await operation;
            if (self)
                self->noteAnswer();
        } else {
            T value = co_await operation;
            if (self)
                self->noteAnswer();
            co_return value;
        }
    } catch (const Error &error) {
        // Only errors of kind Storage say that the store did not answer; others pass through
        // without changing m_reachable.
        if (self && error.kind() == Error::Kind::Storage)
            self->noteFailure();
        throw;
    }
}

void SecureStorage::noteAnswer() {
    if (m_reachable)
        return;
    m_reachable = true;
    // Ends a probe that is still sleeping: it wakes to find that its round has passed.
    ++m_probeRound;
    emit reachableChanged();
}

// Only the change from reachable to unreachable starts a probe. The probe's own failed reads come
// through here too and return early, so they don't start further probes.
void SecureStorage::noteFailure() {
    if (!m_reachable)
        return;
    m_reachable = false;
    emit reachableChanged();
    detach(probe(++m_probeRound, Config::instance().timings.offlineRetryFirst),
           "secure store probe");
}

// The new round replaces the sleeping probe, so there is still just one loop asking.
void SecureStorage::retryNow() {
    if (!m_reachable)
        detach(probe(++m_probeRound, std::chrono::milliseconds(0)), "secure store retry");
}

// Asks until the store answers; a later round (a retry asked for) or an
// answer elsewhere ends this one.
QCoro::Task<> SecureStorage::probe(quint64 round, std::chrono::milliseconds firstPause) {
    QPointer<SecureStorage> self(this);
    const Timings timings = Config::instance().timings;
    // With a first pause of 2 s and a maximum of 30 s, a probe after a failure waits 2, 4, 8, 16,
    // 30, 30 s. After retryNow() it waits 0 and then 2 s, since std::max lifts the doubled zero to
    // offlineRetryFirst.
    for (auto pause = firstPause;; pause = std::min(std::max(pause * 2, timings.offlineRetryFirst),
                                                    timings.offlineRetryMax)) {
        co_await QCoro::sleepFor(pause);
        if (!self || self->m_reachable || self->m_probeRound != round)
            co_return;
        try {
            // The value is not used. A missing entry is an answer as well, and noted() inside
            // read() has marked the store reachable by the time this returns.
            co_await self->read(kAccessToken);
            co_return;
        } catch (const std::exception &) {
        }
    }
}

// clearAll() deletes exactly these keys, so a new key must be added here or it outlives a
// sign-out.
QStringList SecureStorage::allKeys() {
    return {kAccessToken, kRefreshToken, kUserId,    kUserEmail,        kDisplayName,
            kUserRole,    kNickname,     kThemeMode, kSessionGeneration};
}

QCoro::Task<std::optional<QString>> SecureStorage::read(const QString &key) {
    co_return co_await noted(m_store->read(key));
}

// The store's write starts while the arguments are evaluated; stamped() only waits for a change
// already under way.
QCoro::Task<void> SecureStorage::write(const QString &key, const QString &value) {
    co_await stamped(key, noted(m_store->write(key, value)));
}

QCoro::Task<void> SecureStorage::remove(const QString &key) {
    co_await stamped(key, noted(m_store->remove(key)));
}

// Named after the store's service, not the program: whatever program writes
// the store's entries renews the same stamp (the client's data folder).
QString SecureStorage::defaultStampPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QLatin1Char('/') + kServiceName + QStringLiteral("/secure-store-stamp");
}

QByteArray SecureStorage::changeStamp() const {
    QFile file(m_stampPath);
    // A stamp is a UUID of 36 characters, so 64 bytes hold it whole. A file that cannot be opened
    // reads as an empty stamp.
    return file.open(QIODevice::ReadOnly) ? file.read(64) : QByteArray();
}

void SecureStorage::renewStamp(const QString &path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(QUuid::createUuid().toByteArray(QUuid::WithoutBraces));
}

// The stamp is renewed after the change, whether the store took it or not, so
// that a reader who took the stamp before its read of the store sees a new
// one after any change that read may have missed.
QCoro::Task<void> SecureStorage::stamped(QString key, QCoro::Task<void> change) {
    // The other keys leave the stamp alone, so saving a theme or nickname does not send its
    // watchers back to the store.
    if (key != kAccessToken && key != kRefreshToken && key != kUserId) {
        co_await change;
        co_return;
    }
    // Copied before the await, and renewStamp() is static, so the stamp is renewed even if this
    // object is gone by then.
    const QString stampPath = m_stampPath;
    try {
        co_await change;
    } catch (...) {
        renewStamp(stampPath);
        throw;
    }
    renewStamp(stampPath);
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
    // If the first await throws, the caller gets that error although this second write has already
    // begun.
    auto refresh = write(kRefreshToken, refreshToken);
    co_await access;
    co_await refresh;
}

QCoro::Task<void> SecureStorage::saveNewSession(const QString &accessToken,
                                                const QString &refreshToken) {
    auto generation = write(kSessionGeneration, newSessionGeneration());
    auto access = write(kAccessToken, accessToken);
    auto refresh = write(kRefreshToken, refreshToken);
    co_await generation;
    co_await access;
    co_await refresh;
}

QCoro::Task<std::optional<QString>> SecureStorage::getSessionGeneration() {
    co_return co_await read(kSessionGeneration);
}

QCoro::Task<void> SecureStorage::saveSessionGeneration(const QString &generation) {
    co_await write(kSessionGeneration, generation);
}

QString SecureStorage::newSessionGeneration() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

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

// The four reads run side by side. A missing entry leaves its field empty, but a failed read
// throws, so no partly read user is returned.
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

QCoro::Task<std::optional<QString>> SecureStorage::getUserId() {
    co_return co_await read(kUserId);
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
    // Holds the started removals so that they overlap instead of costing one round trip after
    // another. The theme and nickname go too, not just the session.
    std::vector<QCoro::Task<void>> deletions;
    for (const QString &key : allKeys())
        deletions.push_back(remove(key));
    for (auto &deletion : deletions)
        co_await deletion;
}

} // namespace dovrek
