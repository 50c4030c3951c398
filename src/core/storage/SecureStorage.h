#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <optional>

namespace dovrek {

class SecretStore;

// The signed-in user's identity as kept in the secure store; a field is empty
// when its entry is missing.
struct StoredUser {
    std::optional<QString> id;
    std::optional<QString> email;
    std::optional<QString> displayName;
    std::optional<QString> role;

    // Always the four keys "id", "email", "displayName" and "role"; a missing
    // value is a null QVariant.
    QVariantMap toVariantMap() const;
};

// String values under fixed keys in the user's secure store (Secret Service
// on Linux, Credential Manager on Windows). Stateless: every read goes to the
// store, so values written by another process are seen at once. Whoever reads
// a value often (a poll's token, a chat window's user) keeps it and asks the
// store again when changeStamp() has changed. Secrets are
// never written to a plain file: without a secure store operations fail.
//
// A missing entry reads as none; any other failure of the store (locked, not
// running, no answer within Timings::secureStoreTimeout) throws dovrek::Error
// of kind Storage, whose message names the key, never the value. Such a
// failure makes the store unreachable() until it answers again: meanwhile it
// is asked again in the background, first after Timings::offlineRetryFirst,
// then at doubling pauses up to Timings::offlineRetryMax.
class SecureStorage : public QObject {
    Q_OBJECT
public:
    // On the platform's store (KeychainStore).
    explicit SecureStorage(QObject *parent = nullptr);
    explicit SecureStorage(std::unique_ptr<SecretStore> store, QObject *parent = nullptr);
    // The file of changeStamp(): "Dovrek/secure-store-stamp" in the user's
    // data folder (the client's own data folder).
    static QString defaultStampPath();
    ~SecureStorage() override;

    static const QString kServiceName;
    static const QString kAccessToken;
    static const QString kRefreshToken;
    static const QString kUserId;
    static const QString kUserEmail;
    static const QString kDisplayName;
    static const QString kUserRole;
    static const QString kNickname;
    static const QString kThemeMode;
    // Changes with every sign-in: a renewal started for one session never
    // saves its tokens into another (or after a sign-out).
    static const QString kSessionGeneration;
    // Every key this store writes.
    static QStringList allKeys();

    QCoro::Task<std::optional<QString>> getAccessToken();
    QCoro::Task<std::optional<QString>> getRefreshToken();
    QCoro::Task<void> saveTokens(const QString &accessToken, const QString &refreshToken);
    // The tokens of a new sign-in, under a new session generation.
    QCoro::Task<void> saveNewSession(const QString &accessToken, const QString &refreshToken);
    QCoro::Task<std::optional<QString>> getSessionGeneration();
    QCoro::Task<void> saveSessionGeneration(const QString &generation);
    static QString newSessionGeneration();

    QCoro::Task<void> saveUser(const QString &id, const QString &email, const QString &displayName,
                               const QString &role);
    QCoro::Task<StoredUser> getUser();
    // The saved user's id alone: one read of the store, for checks that run
    // often (a chat window's, before every poll).
    QCoro::Task<std::optional<QString>> getUserId();

    QCoro::Task<std::optional<QString>> getNickname();
    QCoro::Task<void> saveNickname(const QString &nickname);

    QCoro::Task<std::optional<QString>> getThemeMode();
    QCoro::Task<void> saveThemeMode(const QString &value);

    // Deletes every entry of the store.
    QCoro::Task<void> clearAll();

    // A value that changes whenever a SecureStorage of any process has
    // written or deleted the tokens or the user's id (a sign-in, a renewal, a
    // sign-out); empty before the first such change. Not secret: a random
    // value in a plain file, cheap to read on every tick of a poll, where
    // each read of the platform's store costs a round trip to its daemon and
    // memory that its client library keeps.
    QByteArray changeStamp() const;

    bool reachable() const { return m_reachable; }
    // While unreachable: asks the store again now.
    void retryNow();

signals:
    void reachableChanged();

private:
    QCoro::Task<std::optional<QString>> read(const QString &key);
    QCoro::Task<void> write(const QString &key, const QString &value);
    QCoro::Task<void> remove(const QString &key);
    // Awaits one operation of the store, noting whether it answered.
    template <typename T> QCoro::Task<T> noted(QCoro::Task<T> operation);
    // Awaits a write or deletion of `key`, then renews the stamp when the key
    // is one of the session's.
    QCoro::Task<void> stamped(QString key, QCoro::Task<void> change);
    static void renewStamp(const QString &path);
    void noteAnswer();
    void noteFailure();
    QCoro::Task<> probe(quint64 round, std::chrono::milliseconds firstPause);

    std::unique_ptr<SecretStore> m_store;
    QString m_stampPath = defaultStampPath();
    bool m_reachable = true;
    quint64 m_probeRound = 0;
};

} // namespace dovrek
