/*
 * Keeps the test users, their bearer tokens and the sign-in sessions in memory. A session starts
 * as Pending or already Approved, is approved or denied, and is then traded once through
 * signInStatus for a token pair, which authenticate checks and refresh renews. Callers pass in the
 * current time in milliseconds; expiry is judged when a record is looked at, not by a timer. The
 * user list must be set before tokens are used, because authenticate turns away a token whose user
 * is not in it. toJson and restore carry the two token tables; sessions, rotations and last-seen
 * times end with the process.
 */
#include "Accounts.h"

#include "ApiError.h"
#include "Random.h"
#include "Sha256.h"

#include <QJsonArray>

namespace dovrek::devserver {

namespace {

constexpr qint64 kOnlineWindowMs = 60'000;
// Finished sessions are forgotten after this long.
constexpr qint64 kSessionRetentionMs = 3'600'000;

// Makes the key of the token tables. Saved state holds these hashes too, so a change here would
// orphan restored tokens.
QString hashOf(const QString &token) {
    return sha256Hex(token.toUtf8());
}

} // namespace

// The pointer leads into m_users and dangles once setUsers replaces the list, so use it under the
// same lock and do not keep it.
const User *Accounts::user(const QString &id) const {
    for (const User &u : m_users)
        if (u.id == id)
            return &u;
    return nullptr;
}

// The id must match exactly, the email in any letter case. The first match in list order wins.
const User *Accounts::findByIdOrEmail(const QString &idOrEmail) const {
    for (const User &u : m_users)
        if (u.id == idOrEmail || u.email.compare(idOrEmail, Qt::CaseInsensitive) == 0)
            return &u;
    return nullptr;
}

bool Accounts::isOnline(const User &user, qint64 now) const {
    // A user never seen gets a default of now - 60001, which is one millisecond outside the window
    // and so offline. A gap of exactly 60000 still counts as online.
    return user.alwaysOnline || user.bot ||
           now - m_lastSeen.value(user.id, now - kOnlineWindowMs - 1) <= kOnlineWindowMs;
}

QString Accounts::avatarUrl(const User &user, const QString &baseUrl) {
    return baseUrl + QStringLiteral("/assets/") + user.avatarFile;
}

QJsonObject Accounts::userJson(const User &user, const QString &baseUrl) {
    return {{QStringLiteral("id"), user.id},
            {QStringLiteral("email"), user.email},
            {QStringLiteral("displayName"), user.displayName},
            {QStringLiteral("role"), user.role},
            {QStringLiteral("avatarUrl"), avatarUrl(user, baseUrl)}};
}

// Does not check that the user exists; authenticate does so at each use. The prefixes are part of
// the hashed text, so clients must send tokens back whole.
TokenPair Accounts::issue(const QString &userId, qint64 now) {
    TokenPair pair{QStringLiteral("dva_") + randomToken(), QStringLiteral("dvr_") + randomToken()};
    const QString accessHash = hashOf(pair.accessToken);
    m_access.insert(accessHash, {userId, now + m_settings.accessTtlMs, {}});
    // The refresh record remembers its access token's hash so that refresh can drop both halves of
    // the old pair together.
    m_refresh.insert(hashOf(pair.refreshToken),
                     {userId, now + m_settings.refreshTtlMs, accessHash});
    return pair;
}

QString Accounts::authenticate(const QString &accessToken, qint64 now) {
    const auto it = m_access.find(hashOf(accessToken));
    if (it == m_access.end())
        throw ApiError::unauthorized(QStringLiteral("Invalid access token"));
    // A token is already dead at the exact millisecond of its expiry. Erasing it means a second
    // try is answered with "Invalid access token" instead of "expired".
    if (it->expiresMs <= now) {
        m_access.erase(it);
        throw ApiError::unauthorized(QStringLiteral("Access token expired"));
    }
    // Tokens can outlive their user when the user list is replaced or a saved state is restored.
    if (!user(it->userId))
        throw ApiError::unauthorized(QStringLiteral("The token's user no longer exists"));
    m_lastSeen.insert(it->userId, now);
    return it->userId;
}

TokenPair Accounts::refresh(const QString &refreshToken, qint64 now) {
    // Tested before the token is looked at, so a refused renewal does not use it up. A count of 2
    // refuses twice, then reaches 0 and lets renewals through; a negative count is not decremented
    // and refuses until it is reset.
    if (m_refreshFaultStatus != 0 && m_refreshFaultCount != 0) {
        if (m_refreshFaultCount > 0)
            --m_refreshFaultCount;
        throw ApiError(m_refreshFaultStatus,
                       QStringLiteral("Token renewal refused by the control interface"));
    }
    const QString hash = hashOf(refreshToken);
    // Sweeping first means the lookup below finds only rotations still in their grace period. With
    // 10000 ms of grace, a token rotated at 1000 is answered again up to 10999 and forgotten at
    // 11000.
    for (auto it = m_rotations.begin(); it != m_rotations.end();)
        it = it->untilMs <= now ? m_rotations.erase(it) : std::next(it);
    if (const auto rotation = m_rotations.constFind(hash); rotation != m_rotations.cend())
        return rotation->pair;

    const auto it = m_refresh.find(hash);
    if (it == m_refresh.end())
        throw ApiError::unauthorized(QStringLiteral("Invalid refresh token"));
    // Copied because erase invalidates the iterator. The erase comes before the checks, so an
    // expired or ownerless token is forgotten as well.
    const TokenRecord record = *it;
    m_refresh.erase(it);
    if (record.expiresMs <= now)
        throw ApiError::unauthorized(QStringLiteral("Refresh token expired"));
    if (!user(record.userId))
        throw ApiError::unauthorized(QStringLiteral("The token's user no longer exists"));
    // Ends the old access token early, even if it had time left.
    m_access.remove(record.accessHash);
    const TokenPair pair = issue(record.userId, now);
    if (m_settings.refreshGraceMs > 0)
        m_rotations.insert(hash, {pair, now + m_settings.refreshGraceMs, record.userId});
    return pair;
}

void Accounts::expireAccessTokens(const std::optional<QString> &userId) {
    for (auto it = m_access.begin(); it != m_access.end();)
        it = (!userId || it->userId == *userId) ? m_access.erase(it) : std::next(it);
    m_lastSeen.clear();
}

// Rotations must go too, or a replaced token could still fetch its new pair during the grace
// period. Access tokens stay valid; expireAccessTokens handles those.
void Accounts::revokeRefreshTokens(const std::optional<QString> &userId) {
    for (auto it = m_refresh.begin(); it != m_refresh.end();)
        it = (!userId || it->userId == *userId) ? m_refresh.erase(it) : std::next(it);
    for (auto it = m_rotations.begin(); it != m_rotations.end();)
        it = (!userId || it->userId == *userId) ? m_rotations.erase(it) : std::next(it);
}

void Accounts::setRefreshFault(int status, int count) {
    m_refreshFaultStatus = status;
    m_refreshFaultCount = status == 0 ? 0 : count;
}

QString Accounts::startSignIn(qint64 now, const std::optional<QString> &autoApproveUserId) {
    // Sessions are removed only here, by age since creation. With the default settings that is
    // 600000 + 3600000 ms, or 70 minutes, so a late poll still learns that its session expired
    // instead of getting a 404.
    for (auto it = m_sessions.begin(); it != m_sessions.end();)
        it = now - it->createdMs > m_settings.signInTtlMs + kSessionRetentionMs
                 ? m_sessions.erase(it)
                 : std::next(it);
    const QString id = randomToken(24);
    Session session{now, SessionState::Pending, {}};
    // Such a session skips the approval page, and the first status poll completes it. The user id
    // is not checked until then.
    if (autoApproveUserId) {
        session.state = SessionState::Approved;
        session.userId = *autoApproveUserId;
    }
    m_sessions.insert(id, session);
    return id;
}

// Applies the time limit on access, so other methods should reach a session through here. Only a
// Pending session expires; an Approved one can still be completed later. The pointer holds until
// m_sessions is changed.
Accounts::Session *Accounts::liveSession(const QString &sessionId, qint64 now) {
    const auto it = m_sessions.find(sessionId);
    if (it == m_sessions.end())
        return nullptr;
    if (it->state == SessionState::Pending && now - it->createdMs > m_settings.signInTtlMs)
        it->state = SessionState::Expired;
    return &*it;
}

std::optional<Accounts::SessionState> Accounts::sessionState(const QString &sessionId, qint64 now) {
    const Session *session = liveSession(sessionId, now);
    return session ? std::optional(session->state) : std::nullopt;
}

QJsonObject Accounts::signInStatus(const QString &sessionId, qint64 now, const QString &baseUrl) {
    Session *session = liveSession(sessionId, now);
    if (!session)
        throw ApiError::notFound(QStringLiteral("Unknown sign-in session"));
    const auto failed = [](const char *status, const QString &error) {
        return QJsonObject{{QStringLiteral("status"), QLatin1String(status)},
                           {QStringLiteral("error"), error}};
    };
    switch (session->state) {
    case SessionState::Pending:
        return {{QStringLiteral("status"), QStringLiteral("pending")}};
    case SessionState::Denied:
        return failed("failed", QStringLiteral("The sign-in was declined"));
    case SessionState::Expired:
        return failed("expired", QStringLiteral("The sign-in session expired"));
    // A used session reports the same status as an expired one; just the error text differs.
    case SessionState::Used:
        return failed("expired", QStringLiteral("The sign-in session was already completed"));
    case SessionState::Approved:
        break;
    }
    const User *u = user(session->userId);
    if (!u) {
        // The user may have left the list since the approval. Moving to Denied settles the
        // session, so later polls fail as well.
        session->state = SessionState::Denied;
        return failed("failed", QStringLiteral("The approved user no longer exists"));
    }
    // From here on a further poll gets the already-completed reply and cannot draw a second pair.
    session->state = SessionState::Used;
    const TokenPair pair = issue(u->id, now);
    return {{QStringLiteral("status"), QStringLiteral("complete")},
            {QStringLiteral("user"), userJson(*u, baseUrl)},
            {QStringLiteral("accessToken"), pair.accessToken},
            {QStringLiteral("refreshToken"), pair.refreshToken}};
}

// Changes nothing unless all three checks pass. Tokens are not made here but by the client's next
// signInStatus call.
void Accounts::approve(const QString &sessionId, const QString &userId, qint64 now) {
    Session *session = liveSession(sessionId, now);
    if (!session)
        throw ApiError::notFound(QStringLiteral("Unknown sign-in session"));
    if (!user(userId))
        throw ApiError::notFound(QStringLiteral("Unknown user"));
    if (session->state != SessionState::Pending)
        throw ApiError::conflict(
            QStringLiteral("This sign-in session is no longer waiting for approval"));
    session->state = SessionState::Approved;
    session->userId = userId;
}

void Accounts::deny(const QString &sessionId, qint64 now) {
    Session *session = liveSession(sessionId, now);
    if (!session)
        throw ApiError::notFound(QStringLiteral("Unknown sign-in session"));
    // An approval cannot be taken back: denying an Approved session is a conflict.
    if (session->state != SessionState::Pending)
        throw ApiError::conflict(
            QStringLiteral("This sign-in session is no longer waiting for approval"));
    session->state = SessionState::Denied;
}

QJsonObject Accounts::toJson(qint64 now) const {
    const auto dump = [now](const QHash<QString, TokenRecord> &records) {
        QJsonArray out;
        for (auto it = records.cbegin(); it != records.cend(); ++it) {
            // Expired records are left out of the output but stay in the table, since this method
            // is const.
            if (it->expiresMs <= now)
                continue;
            QJsonObject o{{QStringLiteral("hash"), it.key()},
                          {QStringLiteral("userId"), it->userId},
                          {QStringLiteral("expiresAt"), it->expiresMs}};
            if (!it->accessHash.isEmpty())
                o.insert(QStringLiteral("accessHash"), it->accessHash);
            out.append(o);
        }
        return out;
    };
    return {{QStringLiteral("accessTokens"), dump(m_access)},
            {QStringLiteral("refreshTokens"), dump(m_refresh)}};
}

void Accounts::restore(const QJsonObject &json) {
    const auto load = [](const QJsonArray &items, QHash<QString, TokenRecord> &records) {
        for (const QJsonValue &v : items) {
            const QJsonObject o = v.toObject();
            const QString hash = o.value(QStringLiteral("hash")).toString();
            // A SHA-256 in hex has 64 characters. An entry with no hash reads as an empty string
            // and is skipped here too.
            if (hash.size() != 64)
                continue;
            // JSON numbers are doubles, which hold whole numbers exactly up to 2^53, far above
            // millisecond timestamps. A missing expiry reads as 0, so that token counts as
            // expired.
            records.insert(hash, {o.value(QStringLiteral("userId")).toString(),
                                  qint64(o.value(QStringLiteral("expiresAt")).toDouble()),
                                  o.value(QStringLiteral("accessHash")).toString()});
        }
    };
    load(json.value(QStringLiteral("accessTokens")).toArray(), m_access);
    load(json.value(QStringLiteral("refreshTokens")).toArray(), m_refresh);
}

} // namespace dovrek::devserver
