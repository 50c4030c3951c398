#include "AuthNotifier.h"

#include "ApiClientProvider.h"
#include "core/api/ApiClient.h"
#include "core/api/HttpError.h"
#include "core/api/Https.h"
#include "core/async/Detach.h"
#include "core/config/Config.h"
#include "core/storage/AnswerCache.h"
#include "core/storage/SecureStorage.h"
#include "core/storage/SessionLock.h"
#include "shared/providers/CoreProviders.h"
#include "shared/providers/ProcessCell.h"

#include <QCoroTimer>
#include <QDeadlineTimer>
#include <QDesktopServices>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>

namespace dovrek {

namespace {

// A failure raised by the sign-in itself; its text is shown with the
// "Exception: " prefix.
Error signInFailure(const QString &message) {
    return Error(Error::Kind::Validation, QStringLiteral("Exception: ") + message);
}

// Transport-level failures of the HTTP client: a response outside 2xx, a
// timeout, or no connection.
bool isHttpLevel(const Error &e) {
    // poll() tries again after these, a 404 excepted; other errors end the sign-in.
    return e.kind() == Error::Kind::Http || e.kind() == Error::Kind::Timeout ||
           e.kind() == Error::Kind::Connection;
}

QString typeName(const Error &e) {
    return dynamic_cast<const HttpError *>(&e) ? QStringLiteral("HttpError") : e.kindName();
}

} // namespace

// Wraps a ready client as a source and connects it at once, rather than on first need.
AuthNotifier::AuthNotifier(ApiClient *client, SecureStorage *storage, UrlOpener opener,
                           QObject *parent)
    : AuthNotifier(ClientSource([client] { return client; }), storage, std::move(opener), parent) {
    connectClient(client);
}

AuthNotifier::AuthNotifier(ClientSource client, SecureStorage *storage, UrlOpener opener,
                           QObject *parent)
    : QObject(parent)
    , m_clientSource(std::move(client))
    , m_storage(storage)
    , m_opener(opener ? std::move(opener)
                      : UrlOpener([](const QUrl &url) { return QDesktopServices::openUrl(url); })) {
    // The store answers again after it could not be read at the restore:
    // the saved user is read now, without a restart.
    connect(m_storage, &SecureStorage::reachableChanged, this, [this] {
        if (m_storeUnavailable && m_storage->reachable() && !m_state.user)
            detach(loadSavedUser(), "saved user load");
    });
    detach(loadSavedUser(), "saved user load");
}

// The first client stays; a later one, or a null one, is ignored. The callback holds a QPointer
// because the client may outlive the notifier.
void AuthNotifier::connectClient(ApiClient *client) {
    if (m_client || !client)
        return;
    m_client = client;
    QPointer<AuthNotifier> self(this);
    m_client->setOnAuthFailure([self] {
        if (self)
            self->onAuthFailure();
    });
}

// Asks the source when a client is first needed and keeps the answer. With apiClientProvider as
// the source, the inner call has already connected the client, and the outer connectClient()
// returns at its first check.
ApiClient *AuthNotifier::client() {
    // The source may hand the client over through connectClient() itself.
    if (!m_client)
        connectClient(m_clientSource());
    return m_client;
}

AuthNotifier *AuthNotifier::create(QQmlEngine *, QJSEngine *) {
    return exposeToQml(authProvider());
}

// Signals on each call, without comparing the old state with the new one.
void AuthNotifier::setState(AuthState state) {
    m_state = std::move(state);
    emit stateChanged();
}

// Clears the state in memory only. When nobody is signed in it does nothing, so a sign-in under
// way is not disturbed.
void AuthNotifier::onAuthFailure() {
    if (m_state.user)
        setState(AuthState{});
}

// A wrapped nullptr arrives in QML as null, whereas an empty QVariant would arrive as undefined.
QVariant AuthNotifier::userValue() const {
    return m_state.user ? QVariant::fromValue(*m_state.user) : QVariant::fromValue(nullptr);
}

QCoro::Task<> AuthNotifier::loadSavedUser() {
    QPointer<AuthNotifier> self(this);
    SecureStorage *storage = m_storage;
    std::optional<User> user;
    bool unavailable = false;
    try {
        const StoredUser saved = co_await storage->getUser();
        if (saved.id) {
            const std::optional<QString> nickname = co_await storage->getNickname();
            // A saved user missing a field is not restored.
            if (saved.email && saved.displayName && saved.role) {
                user = User{};
                user->id = *saved.id;
                user->email = *saved.email;
                user->displayName = *saved.displayName;
                user->role = *saved.role;
                user->nickname = nickname;
            }
        }
    } catch (const Error &error) {
        // Only a store that answers and holds no user means signed out.
        unavailable = error.kind() == Error::Kind::Storage;
    } catch (const std::exception &) {
    }
    if (!self)
        co_return;
    self->m_storeUnavailable = unavailable && !user;
    if (user)
        self->setState(self->m_state.copyWith(*user));
    else if (unavailable)
        emit self->stateChanged();
    self->m_restoring = false;
    emit self->restoreFinished();
}

// Asks the backend for a sign-in session and gives back its id and the page to open. The address
// is only parsed here; signInWithGoogle() checks it before opening.
QCoro::Task<AuthNotifier::Session> AuthNotifier::startSession() {
    ApiClient *client = this->client();
    QJsonValue body;
    try {
        body = (co_await client->post(QStringLiteral("/auth/google/start"))).body;
    } catch (const Error &e) {
        if (isHttpLevel(e))
            throw signInFailure(QStringLiteral("[DEBUG] Step1: %1 | inner: %2 | %3")
                                    .arg(e.kindName(), typeName(e), e.message()));
        throw signInFailure(
            QStringLiteral("[DEBUG] Step1 catch: %1 | %2").arg(typeName(e), e.message()));
    }
    // A reply that is not an object turns into an empty one and fails the string check below.
    const QJsonObject reply = body.toObject();
    const QJsonValue id = reply.value(QStringLiteral("sessionId"));
    const QJsonValue url = reply.value(QStringLiteral("authUrl"));
    if (!id.isString() || !url.isString())
        throw signInFailure(QStringLiteral("[DEBUG] Step1 catch: ValidationError | the start "
                                           "reply needs \"sessionId\" and \"authUrl\" strings"));
    co_return Session{id.toString(), QUrl(url.toString())};
}

// Asks for the status until the sign-in completes, fails or runs out of time. The deadline is
// looked at before each wait, so the last request may come after it. Say the deadline is 10 s, the
// interval 2 s and the replies immediate: requests go out at about 2, 4, 6, 8 and 10 s, and the
// timeout text reports 5 polls.
QCoro::Task<QJsonObject> AuthNotifier::poll(const QString &sessionId) {
    ApiClient *client = this->client();
    const Timings timings = Config::instance().timings;
    const QDeadlineTimer deadline(timings.signInDeadline);
    const QString path = QStringLiteral("/auth/google/status/") + ApiClient::pathSegment(sessionId);
    int attempts = 0;
    while (!deadline.hasExpired()) {
        co_await QCoro::sleepFor(timings.signInPoll);
        ++attempts;
        QJsonValue body;
        try {
            body = (co_await client->get(path)).body;
        } catch (const Error &e) {
            // Has to come before the retry below, which would otherwise keep asking about a
            // session the backend does not know. A 404 ends with the same text as a passed
            // deadline.
            const auto *http = dynamic_cast<const HttpError *>(&e);
            if (http && http->status() == 404)
                break;
            if (isHttpLevel(e))
                continue;
            throw;
        }
        const QJsonObject reply = body.toObject();
        const QJsonValue status = reply.value(QStringLiteral("status"));
        if (!status.isString())
            throw Error(Error::Kind::Validation,
                        QStringLiteral("The sign-in status reply has no \"status\" string"));
        const QString value = status.toString();
        // A status other than the three named here, for example "pending", leads to the next
        // round.
        if (value == QLatin1String("complete"))
            co_return reply;
        if (value == QLatin1String("failed") || value == QLatin1String("expired")) {
            // The error may be of any JSON type: a string is used as it is, an object or array as
            // compact JSON, a number or boolean as its text, and a missing or null one as "null".
            const QJsonValue error = reply.value(QStringLiteral("error"));
            QString errorText = QStringLiteral("null");
            if (error.isString())
                errorText = error.toString();
            else if (error.isObject())
                errorText = QString::fromUtf8(
                    QJsonDocument(error.toObject()).toJson(QJsonDocument::Compact));
            else if (error.isArray())
                errorText = QString::fromUtf8(
                    QJsonDocument(error.toArray()).toJson(QJsonDocument::Compact));
            else if (!error.isUndefined() && !error.isNull())
                errorText = error.toVariant().toString();
            // The backend's text goes in last: put in earlier, a "%2" inside it would be taken for
            // a place to fill.
            throw signInFailure(QStringLiteral("[DEBUG] Step3 status=%1 polls=%2 error=%3")
                                    .arg(value)
                                    .arg(attempts)
                                    .arg(errorText));
        }
    }
    throw signInFailure(QStringLiteral("[DEBUG] Step3 timeout after %1 polls").arg(attempts));
}

// Checks the user and both tokens before touching the store, so a malformed reply leaves the
// stored session alone.
QCoro::Task<> AuthNotifier::complete(QJsonObject result) {
    const QJsonValue userJson = result.value(QStringLiteral("user"));
    const QJsonValue access = result.value(QStringLiteral("accessToken"));
    const QJsonValue refresh = result.value(QStringLiteral("refreshToken"));
    if (!userJson.isObject())
        throw Error(Error::Kind::Validation,
                    QStringLiteral("The sign-in reply has no \"user\" object"));
    User user = User::fromJson(userJson.toObject());
    if (!access.isString() || !refresh.isString())
        throw Error(
            Error::Kind::Validation,
            QStringLiteral("The sign-in reply needs \"accessToken\" and \"refreshToken\" strings"));
    QPointer<AuthNotifier> self(this);
    SecureStorage *storage = m_storage;
    {
        // Taking turns with renewals in this and other processes; should a
        // hung one keep the lock, the new session generation still keeps its
        // late answer out of the store.
        const auto lock = co_await SessionLock::take(Config::instance().timings);
        co_await storage->saveNewSession(access.toString(), refresh.toString());
        co_await storage->saveUser(user.id, user.email, user.displayName, user.role);
    }
    // The lock ended with the block above, so other processes do not wait for this read. The
    // session is stored by now, even if the notifier is gone and no state is left to set.
    user.nickname = co_await storage->getNickname();
    if (self)
        self->setState(AuthState{user, false, std::nullopt});
}

QCoro::Task<> AuthNotifier::signInWithGoogle() {
    QPointer<AuthNotifier> self(this);
    // The `true` set here is taken back by complete() on success and by the last statement on
    // failure; the early returns happen only when the notifier is gone.
    setState(m_state.copyWith(std::nullopt, true));
    QString failure;
    try {
        const Session session = co_await startSession();
        if (!self)
            co_return;
        // Only an https page goes to the browser: another address could open
        // a local file or a network share, or carry the sign-in in the clear.
        if (!isHttpsAddress(session.authUrl))
            throw signInFailure(
                QStringLiteral("[DEBUG] Step2 fail: the sign-in address is not https"));
        // Without this check a browser that did not open would leave the user waiting until the
        // poll deadline.
        if (!self->m_opener(session.authUrl))
            throw signInFailure(QStringLiteral("[DEBUG] Step2 fail: returned false"));
        const QJsonObject result = co_await self->poll(session.id);
        if (!self)
            co_return;
        // Sets the signed-in state itself, which is why the success path returns without passing
        // the failure code below.
        co_await self->complete(result);
        co_return;
    } catch (const Error &e) {
        failure = e.message();
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    if (self)
        self->setState(self->m_state.copyWith(std::nullopt, false, failure));
}

QCoro::Task<> AuthNotifier::signOut() {
    QPointer<AuthNotifier> self(this);
    SecureStorage *storage = m_storage;
    // Taken before the state is emptied below, as the cache needs the id to find the user's
    // folder.
    const QString userId = m_state.user ? m_state.user->id : QString();
    try {
        // After a renewal under way has ended, so that its tokens cannot come
        // back; the emptied session generation keeps out one that outlasts
        // the wait.
        const auto lock = co_await SessionLock::take(Config::instance().timings);
        co_await storage->clearAll();
    } catch (const std::exception &) {
        // Signed out in memory even when the store could not be emptied.
    }
    if (self)
        self->setState(AuthState{});
    // The store's answers kept for this user go with the session: once nobody
    // is signed in, so that a read still under way keeps nothing more for
    // them, and after whatever was being written for them.
    co_await answerCacheProvider()->removeUser(userId);
}

// Stores the name first and shows it afterwards, so a failed write throws with the state
// unchanged. If the user signed out meanwhile, the state is left alone.
QCoro::Task<> AuthNotifier::setNickname(QString nickname) {
    QPointer<AuthNotifier> self(this);
    co_await m_storage->saveNickname(nickname);
    if (self && self->m_state.user)
        self->setState(self->m_state.copyWith(self->m_state.user->copyWith(nickname)));
}

void AuthNotifier::startSignIn() {
    detach(signInWithGoogle(), "sign-in");
}

void AuthNotifier::startSignOut() {
    detach(signOut(), "sign-out");
}

void AuthNotifier::startSetNickname(const QString &nickname) {
    detach(
        [](QPointer<AuthNotifier> self, QString nick) -> QCoro::Task<> {
            try {
                co_await self->setNickname(nick);
            } catch (const std::exception &) {
                // The profile screen shows the stored name again on its next load.
            }
        }(this, nickname),
        "nickname change");
}

AuthNotifier *authProvider() {
    return ProcessCell<AuthNotifier>::read([] {
        // Passes the provider function and not its result: apiClientProvider() itself calls
        // authProvider(), so calling it here would come back into this unfinished construction.
        return new AuthNotifier(AuthNotifier::ClientSource(&apiClientProvider),
                                secureStorageProvider(), {}, QCoreApplication::instance());
    });
}

} // namespace dovrek
