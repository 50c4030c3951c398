#pragma once

#include <QHash>
#include <QJsonObject>
#include <QString>
#include <optional>
#include <vector>

namespace dovrek::devserver {

struct User {
    QString id;
    QString email;
    QString displayName;
    QString role;
    bool alwaysOnline = false;
    bool bot = false;
    QString avatarFile; // under the assets folder
};

struct TokenPair {
    QString accessToken;
    QString refreshToken;
};

// Users, bearer tokens and sign-in sessions. Tokens are random and opaque;
// only their SHA-256 is kept (and saved), so the state file grants nothing.
// Not thread-safe: the Store's lock guards it.
class Accounts {
public:
    struct Settings {
        qint64 accessTtlMs = 300'000;
        qint64 refreshTtlMs = 30LL * 24 * 3600 * 1000;
        qint64 refreshGraceMs = 10'000;
        qint64 signInTtlMs = 600'000;
    };
    enum class SessionState { Pending, Approved, Denied, Expired, Used };

    explicit Accounts(Settings settings)
        : m_settings(settings) {}

    void setUsers(std::vector<User> users) { m_users = std::move(users); }
    const std::vector<User> &users() const { return m_users; }
    const User *user(const QString &id) const;
    const User *findByIdOrEmail(const QString &idOrEmail) const;
    // Users seen with a valid access token in the last minute count as online.
    bool isOnline(const User &user, qint64 now) const;
    static QString avatarUrl(const User &user, const QString &baseUrl);
    // The user record of the sign-in reply.
    static QJsonObject userJson(const User &user, const QString &baseUrl);

    TokenPair issue(const QString &userId, qint64 now);
    // The user id of a valid access token; throws ApiError 401 otherwise.
    QString authenticate(const QString &accessToken, qint64 now);
    // Rotates both tokens; the old refresh token stops working, except that
    // within the grace period it yields the same new pair again: the client
    // may renew twice at once with one refresh token.
    TokenPair refresh(const QString &refreshToken, qint64 now);
    void expireAccessTokens(const std::optional<QString> &userId);
    void revokeRefreshTokens(const std::optional<QString> &userId);
    // The next `count` renewals (all of them when count < 0) answer `status`;
    // status 0 restores normal renewals.
    void setRefreshFault(int status, int count);

    QString startSignIn(qint64 now, const std::optional<QString> &autoApproveUserId);
    std::optional<SessionState> sessionState(const QString &sessionId, qint64 now);
    // The status reply; a completed session hands out its tokens once.
    // Throws ApiError 404 for an unknown session.
    QJsonObject signInStatus(const QString &sessionId, qint64 now, const QString &baseUrl);
    void approve(const QString &sessionId, const QString &userId, qint64 now);
    void deny(const QString &sessionId, qint64 now);

    QJsonObject toJson(qint64 now) const;
    void restore(const QJsonObject &json);

private:
    struct TokenRecord {
        QString userId;
        qint64 expiresMs = 0;
        QString accessHash; // refresh tokens: the access token issued with it
    };
    struct Rotation {
        TokenPair pair;
        qint64 untilMs = 0;
        QString userId;
    };
    struct Session {
        qint64 createdMs = 0;
        SessionState state = SessionState::Pending;
        QString userId;
    };

    Session *liveSession(const QString &sessionId, qint64 now);

    Settings m_settings;
    std::vector<User> m_users;
    QHash<QString, TokenRecord> m_access;  // by SHA-256 of the token
    QHash<QString, TokenRecord> m_refresh; // by SHA-256 of the token
    QHash<QString, Rotation> m_rotations;  // by SHA-256 of the replaced refresh token; memory only
    QHash<QString, Session> m_sessions;    // memory only
    QHash<QString, qint64> m_lastSeen;
    int m_refreshFaultStatus = 0;
    int m_refreshFaultCount = 0;
};

} // namespace dovrek::devserver
