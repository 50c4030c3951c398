/*
 * Keeps friendships, requests and messages in memory and turns them into the JSON that clients and
 * the saved state use. A request lives in its list until it is accepted, declined or removed;
 * accepting turns it into a friendship, which send demands before it stores a message. Messages
 * get a rising sequence number on arrival, and conversation records per reader how far the peer's
 * messages have been handed out. Bot answers wait in a queue until deliverDueReplies posts them as
 * ordinary messages. User data comes from the Accounts object passed to each call.
 */
#include "Social.h"

#include "Accounts.h"
#include "ApiError.h"
#include "Clock.h"
#include "Random.h"

#include <algorithm>

namespace dovrek::devserver {

namespace {

// Counted in UTF-16 units, as QString::size() does, so an emoji outside the basic plane uses two.
constexpr qsizetype kMaxMessageLength = 4000;
constexpr int kMaxSearchResults = 20;

} // namespace

// Puts the smaller id first so that a friendship has one key whichever side asks: ("u2", "u1") and
// ("u1", "u2") both give "u1|u2".
QString Social::pairKey(const QString &a, const QString &b) {
    return a < b ? a + QLatin1Char('|') + b : b + QLatin1Char('|') + a;
}

bool Social::areFriends(const QString &a, const QString &b) const {
    return m_friendships.contains(pairKey(a, b));
}

// A user is never stored as their own friend, and adding an existing pair again changes nothing
// because the keys form a set.
void Social::addFriendship(const QString &a, const QString &b) {
    if (a != b)
        m_friendships.insert(pairKey(a, b));
}

void Social::addRequest(const QString &fromId, const QString &toId, qint64 createdMs) {
    m_requests.push_back({randomId(QStringLiteral("frq_")), fromId, toId, createdMs});
}

// Stores the message without the checks in send and without queueing a bot answer.
void Social::addMessage(const QString &fromId, const QString &toId, const QString &text,
                        qint64 createdMs) {
    post(fromId, toId, text, createdMs);
}

// Matches a request in either direction. The pointer leads into m_requests, so it is valid only
// until that vector changes.
const FriendRequest *Social::pendingBetween(const QString &a, const QString &b) const {
    for (const FriendRequest &r : m_requests)
        if ((r.fromId == a && r.toId == b) || (r.fromId == b && r.toId == a))
            return &r;
    return nullptr;
}

// Describes a user as the viewer sees them. The user must exist, because the lookup result is
// dereferenced unchecked; friends and search pass ids taken from the account list itself. Friend
// status and request id stay JSON null for strangers, and the request id is filled only while a
// request is pending.
QJsonObject Social::userJson(const QString &viewerId, const QString &userId,
                             const Accounts &accounts, qint64 now, const QString &baseUrl) const {
    const User *u = accounts.user(userId);
    QJsonValue status = QJsonValue::Null;
    QJsonValue requestId = QJsonValue::Null;
    if (areFriends(viewerId, userId)) {
        status = QStringLiteral("friend");
    } else if (const FriendRequest *r = pendingBetween(viewerId, userId)) {
        status = r->fromId == viewerId ? QStringLiteral("pending_sent")
                                       : QStringLiteral("pending_received");
        requestId = r->id;
    }
    return {{QStringLiteral("id"), u->id},
            {QStringLiteral("displayName"), u->displayName},
            {QStringLiteral("email"), u->email},
            {QStringLiteral("avatarUrl"), Accounts::avatarUrl(*u, baseUrl)},
            {QStringLiteral("isOnline"), accounts.isOnline(*u, now)},
            {QStringLiteral("friendStatus"), status},
            {QStringLiteral("pendingRequestId"), requestId}};
}

// Walks the accounts rather than the friendship keys, so the result follows account order and an
// id without an account does not appear.
QJsonArray Social::friends(const QString &userId, const Accounts &accounts, qint64 now,
                           const QString &baseUrl) const {
    QJsonArray out;
    for (const User &u : accounts.users())
        if (areFriends(userId, u.id))
            out.append(userJson(userId, u.id, accounts, now, baseUrl));
    return out;
}

QJsonArray Social::incomingRequests(const QString &userId, const Accounts &accounts,
                                    const QString &baseUrl) const {
    QJsonArray out;
    for (const FriendRequest &r : m_requests) {
        if (r.toId != userId)
            continue;
        const User *from = accounts.user(r.fromId);
        // A request whose sender has no account is left out of the list but stays stored.
        if (!from)
            continue;
        out.append(QJsonObject{
            {QStringLiteral("id"), r.id},
            {QStringLiteral("from"),
             QJsonObject{{QStringLiteral("id"), from->id},
                         {QStringLiteral("displayName"), from->displayName},
                         {QStringLiteral("avatarUrl"), Accounts::avatarUrl(*from, baseUrl)}}},
            {QStringLiteral("createdAt"), isoUtc(r.createdMs)}});
    }
    return out;
}

QJsonArray Social::search(const QString &userId, const QString &text, const Accounts &accounts,
                          qint64 now, const QString &baseUrl) const {
    QJsonArray out;
    const QString q = text.trimmed();
    // An empty needle is contained in every string, so without this return a blank search would
    // list users up to the limit.
    if (q.isEmpty())
        return out;
    for (const User &u : accounts.users()) {
        if (out.size() >= kMaxSearchResults)
            break;
        if (u.displayName.contains(q, Qt::CaseInsensitive) ||
            u.email.contains(q, Qt::CaseInsensitive))
            out.append(userJson(userId, u.id, accounts, now, baseUrl));
    }
    return out;
}

// The order of the checks decides the outcome: an existing friendship or the sender's own pending
// request is a conflict, a request from the other side is accepted, and only then does the bot
// case apply.
QJsonObject Social::sendRequest(const QString &fromId, const QString &toId, qint64 now,
                                const Accounts &accounts) {
    const User *to = accounts.user(toId);
    if (!to)
        throw ApiError::notFound(QStringLiteral("Unknown user"));
    if (fromId == toId)
        throw ApiError::badRequest(QStringLiteral("You cannot send a friend request to yourself"));
    if (areFriends(fromId, toId))
        throw ApiError::conflict(QStringLiteral("You are already friends"));
    if (const FriendRequest *r = pendingBetween(fromId, toId)) {
        if (r->fromId == fromId)
            throw ApiError::conflict(QStringLiteral("A friend request is already pending"));
        // The other user had asked already: asking back accepts.
        const QString id = r->id;
        // The id was copied because accept erases the request that r points to. The recipient of
        // that older request is fromId, which is why accept is called on their behalf.
        accept(id, fromId);
        return {{QStringLiteral("id"), id}, {QStringLiteral("status"), QStringLiteral("accepted")}};
    }
    // A bot becomes a friend at once; no request is stored, hence the null id.
    if (to->bot) {
        addFriendship(fromId, toId);
        return {{QStringLiteral("id"), QJsonValue::Null},
                {QStringLiteral("status"), QStringLiteral("accepted")}};
    }
    addRequest(fromId, toId, now);
    return {{QStringLiteral("id"), m_requests.back().id},
            {QStringLiteral("status"), QStringLiteral("pending")}};
}

// Only the recipient can accept. An unknown id and someone else's request give the same error, so
// the caller cannot tell them apart.
void Social::accept(const QString &requestId, const QString &userId) {
    const auto it = std::find_if(m_requests.begin(), m_requests.end(),
                                 [&](const FriendRequest &r) { return r.id == requestId; });
    if (it == m_requests.end() || it->toId != userId)
        throw ApiError::notFound(
            QStringLiteral("No pending friend request with this id was sent to you"));
    // The friendship is added first because erase invalidates the iterator that supplies both ids.
    addFriendship(it->fromId, it->toId);
    m_requests.erase(it);
}

// Open to the recipient only; a sender withdraws a request through remove.
void Social::decline(const QString &requestId, const QString &userId) {
    const auto it = std::find_if(m_requests.begin(), m_requests.end(),
                                 [&](const FriendRequest &r) { return r.id == requestId; });
    if (it == m_requests.end() || it->toId != userId)
        throw ApiError::notFound(
            QStringLiteral("No pending friend request with this id was sent to you"));
    m_requests.erase(it);
}

// Tries the id as a request first and as a friend's user id second. Either side may remove a
// request or end a friendship.
void Social::remove(const QString &id, const QString &userId) {
    const auto it = std::find_if(m_requests.begin(), m_requests.end(), [&](const FriendRequest &r) {
        return r.id == id && (r.fromId == userId || r.toId == userId);
    });
    if (it != m_requests.end()) {
        m_requests.erase(it);
        return;
    }
    if (id != userId && m_friendships.remove(pairKey(id, userId)))
        return;
    throw ApiError::notFound(QStringLiteral("No friend or pending friend request with this id"));
}

QJsonObject Social::messageJson(const Message &message) {
    return {{QStringLiteral("id"), message.id},
            {QStringLiteral("senderId"), message.fromId},
            {QStringLiteral("receiverId"), message.toId},
            {QStringLiteral("text"), message.text},
            {QStringLiteral("createdAt"), isoUtc(message.createdMs)}};
}

QJsonArray Social::conversation(const QString &userId, const QString &peerId,
                                std::optional<qint64> sinceUs) {
    QJsonArray out;
    // Unlike pairKey this key keeps its direction, since each reader has their own mark: "a|b" is
    // what a has received from b.
    const QString cursorKey = userId + QLatin1Char('|') + peerId;
    const qint64 handedOut = m_handedOut.value(cursorKey, 0);
    qint64 newest = handedOut;
    for (const Message &m : m_messages) {
        const bool fromPeer = m.fromId == peerId && m.toId == userId;
        const bool fromUser = m.fromId == userId && m.toId == peerId;
        if (!fromPeer && !fromUser)
            continue;
        // Only the peer's messages move the mark, and they do so even when the filter below leaves
        // them out. The filter compares with the old mark, so this pass does not hide its own
        // messages.
        if (fromPeer)
            newest = std::max(newest, m.seq);
        // A peer message is skipped only if it is both old and already handed out. With a mark of
        // 6 and sinceUs 6000000, a message with seq 7 created at 5000 ms (5000000 µs) still goes
        // out; the mark then becomes 7 and the next such poll skips it.
        if (sinceUs && (!fromPeer || (m.createdMs * 1000 <= *sinceUs && m.seq <= handedOut)))
            continue;
        out.append(messageJson(m));
    }
    // A poll that brings nothing new leaves the change flag alone, so it gives no reason to save.
    if (newest != handedOut) {
        m_handedOut.insert(cursorKey, newest);
        m_changed = true;
    }
    return out;
}

QJsonObject Social::send(const QString &fromId, const QString &toId, const QString &text,
                         qint64 now, const Accounts &accounts) {
    const User *to = accounts.user(toId);
    if (!to)
        throw ApiError::notFound(QStringLiteral("Unknown receiver"));
    if (fromId == toId)
        throw ApiError::badRequest(QStringLiteral("You cannot send a message to yourself"));
    if (!areFriends(fromId, toId))
        throw ApiError::forbidden(QStringLiteral("You can only send messages to friends"));
    // Trimming serves only this test; the text is stored, and its length measured, with its
    // surrounding spaces.
    if (text.trimmed().isEmpty())
        throw ApiError::badRequest(QStringLiteral("\"text\" must not be empty"));
    if (text.size() > kMaxMessageLength)
        throw ApiError::badRequest(
            QStringLiteral("\"text\" is longer than %1 characters").arg(kMaxMessageLength));
    // Answers already due are posted first, so they get lower sequence numbers than the new
    // message and stand before it in the conversation.
    deliverDueReplies(now);
    post(fromId, toId, text, now);
    // Taken now because posting a bot answer below would make that answer the last message.
    const QJsonObject sent = messageJson(m_messages.back());
    // The answer goes back with the ids swapped. With a delay of 1500 ms, a message sent at 10000
    // is answered from 11500 on, whenever deliverDueReplies next runs.
    if (to->bot)
        m_pendingReplies.push_back({now + m_botReplyDelayMs, toId, fromId, botAnswer(text)});
    // With no delay the answer is due at this same moment and is posted within the call, yet the
    // caller still gets their own message back.
    if (m_botReplyDelayMs == 0)
        deliverDueReplies(now);
    return sent;
}

// Sent, seeded and bot messages all pass through here, which keeps m_messages in order of arrival
// and gives each one the next sequence number.
void Social::post(const QString &fromId, const QString &toId, const QString &text, qint64 now) {
    m_changed = true;
    m_messages.push_back({randomId(QStringLiteral("msg_")), fromId, toId, text, now, m_nextSeq++});
}

// Sorting brings the earliest due time to the front so the loop can stop at the first answer that
// is not due; the stable sort keeps queue order for equal times.
void Social::deliverDueReplies(qint64 now) {
    std::stable_sort(
        m_pendingReplies.begin(), m_pendingReplies.end(),
        [](const PendingReply &a, const PendingReply &b) { return a.dueMs < b.dueMs; });
    while (!m_pendingReplies.empty() && m_pendingReplies.front().dueMs <= now) {
        // Copied, since erasing the front element would invalidate a reference to it.
        const PendingReply reply = m_pendingReplies.front();
        m_pendingReplies.erase(m_pendingReplies.begin());
        // Stamped when posted, so times only grow along the conversation.
        post(reply.fromId, reply.toId, reply.text, now);
    }
}

// The attachment prefix is tested before the question mark, so "📎 a?" gets the file answer. Quotes
// are cut to 80 UTF-16 units.
QString Social::botAnswer(const QString &text) {
    const QString t = text.trimmed();
    if (t.startsWith(QStringLiteral("📎 ")))
        return QStringLiteral("Файлыг чинь хүлээж авлаа, баярлалаа! 📂");
    if (t.endsWith(QLatin1Char('?')))
        return QStringLiteral("Сайн асуулт байна! «%1» — бодоод хариулъя "
                              "🙂")
            .arg(t.left(80));
    return QStringLiteral("«%1» — ойлголоо! 👍").arg(t.left(80));
}

// Times are written as plain milliseconds, unlike the ISO text sent to clients, so restore can
// read them back as numbers.
QJsonObject Social::toJson() const {
    QJsonArray friendships;
    for (const QString &key : m_friendships)
        friendships.append(key);
    QJsonArray requests;
    for (const FriendRequest &r : m_requests)
        requests.append(QJsonObject{{QStringLiteral("id"), r.id},
                                    {QStringLiteral("fromId"), r.fromId},
                                    {QStringLiteral("toId"), r.toId},
                                    {QStringLiteral("createdAt"), r.createdMs}});
    QJsonArray messages;
    for (const Message &m : m_messages)
        messages.append(QJsonObject{{QStringLiteral("id"), m.id},
                                    {QStringLiteral("fromId"), m.fromId},
                                    {QStringLiteral("toId"), m.toId},
                                    {QStringLiteral("text"), m.text},
                                    {QStringLiteral("createdAt"), m.createdMs},
                                    {QStringLiteral("seq"), m.seq}});
    QJsonObject handedOut;
    for (auto it = m_handedOut.cbegin(); it != m_handedOut.cend(); ++it)
        handedOut.insert(it.key(), it.value());
    return {{QStringLiteral("friendships"), friendships},
            {QStringLiteral("requests"), requests},
            {QStringLiteral("messages"), messages},
            {QStringLiteral("handedOut"), handedOut}};
}

// Replaces the saved collections. A missing key reads as an empty array or object, so that part
// simply ends up empty.
void Social::restore(const QJsonObject &json) {
    m_friendships.clear();
    // Keys are taken over as saved, already in pairKey order; an entry without the separator is
    // dropped.
    for (const QJsonValue &v : json.value(QStringLiteral("friendships")).toArray())
        if (v.toString().contains(QLatin1Char('|')))
            m_friendships.insert(v.toString());
    m_requests.clear();
    for (const QJsonValue &v : json.value(QStringLiteral("requests")).toArray()) {
        const QJsonObject o = v.toObject();
        m_requests.push_back({o.value(QStringLiteral("id")).toString(),
                              o.value(QStringLiteral("fromId")).toString(),
                              o.value(QStringLiteral("toId")).toString(),
                              qint64(o.value(QStringLiteral("createdAt")).toDouble())});
    }
    m_messages.clear();
    m_nextSeq = 1;
    for (const QJsonValue &v : json.value(QStringLiteral("messages")).toArray()) {
        const QJsonObject o = v.toObject();
        Message m{o.value(QStringLiteral("id")).toString(),
                  o.value(QStringLiteral("fromId")).toString(),
                  o.value(QStringLiteral("toId")).toString(),
                  o.value(QStringLiteral("text")).toString(),
                  qint64(o.value(QStringLiteral("createdAt")).toDouble()),
                  qint64(o.value(QStringLiteral("seq")).toDouble())};
        // Continues after the highest saved number: 3 and 9 lead to 10. Starting again at 1 would
        // put new messages at or below the restored marks, and conversation could take them for
        // already handed out.
        m_nextSeq = std::max(m_nextSeq, m.seq + 1);
        m_messages.push_back(std::move(m));
    }
    m_handedOut.clear();
    const QJsonObject handedOut = json.value(QStringLiteral("handedOut")).toObject();
    for (auto it = handedOut.constBegin(); it != handedOut.constEnd(); ++it)
        m_handedOut.insert(it.key(), qint64(it.value().toDouble()));
}

} // namespace dovrek::devserver
