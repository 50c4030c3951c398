#include "ChatSession.h"

#include "ChatText.h"
#include "OnlineBackend.h"
#include "core/api/ApiClient.h"
#include "core/async/Detach.h"
#include "core/config/Config.h"
#include "core/config/Error.h"
#include "core/storage/SecureStorage.h"
#include "features/auth/AuthNotifier.h"
#include "models/ConversationAnswer.h"
#include "shared/providers/CoreProviders.h"
#include "shared/providers/StoreConnection.h"

#include <QCoroFuture>
#include <QCoroTimer>
#include <QFileInfo>
#include <QJsonObject>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace dovrek {

namespace {

// With the default step of 200 ms the wait ends after 20 × 200 ms = 4 seconds at the latest.
constexpr int kAuthWaits = 20;

QString signedInUserId() {
    const auto &user = authProvider()->state().user;
    return user ? user->id : QString();
}

// Thrown inside uploadAndSend() so that an unconfirmed user takes the same path as a failed
// upload, which clears the uploading flag.
Error userNotConfirmed() {
    return Error(Error::Kind::Storage,
                 QStringLiteral("The signed-in user is not the one this window is for"));
}

} // namespace

const QString ChatSession::kSignedOutNotice =
    QStringLiteral("Та системээс гарсан тул энэ чат зогслоо");
const QString ChatSession::kOtherUserNotice =
    QStringLiteral("Өөр хэрэглэгч нэвтэрсэн тул энэ чат зогслоо");

ChatSession::ChatSession(QObject *parent)
    : QObject(parent)
    , m_myId(signedInUserId) {
    m_pollTimer.setInterval(Config::instance().timings.chatWindowPoll);
    // The store tells nobody of a change, so every tick looks at it (its
    // change stamp), also while a poll is still on its way (one waiting for a
    // token renewal, say).
    connect(&m_pollTimer, &QTimer::timeout, this, [this] {
        if (!m_checking)
            detach(checkThenPoll(), "chat poll");
    });
}

ChatSession::~ChatSession() = default;

void ChatSession::componentComplete() {
    detach(waitForAuth(), "chat start");
}

OnlineBackend *ChatSession::backend() {
    // Made on first use, after the first frame: the window need not wait for
    // the HTTP client.
    if (!m_backend)
        m_backend = onlineBackendProvider();
    return m_backend;
}

QString ChatSession::myId() const {
    return m_userId;
}

QString ChatSession::messagesPath() const {
    return QStringLiteral("/messages/") + ApiClient::pathSegment(m_receiverId);
}

QCoro::Task<> ChatSession::waitForAuth() {
    QPointer<ChatSession> self(this);
    // The main window saved the sign-in; reading it back from the secure
    // store takes a moment. After the last wait the window goes on anyway.
    for (int i = 0; i < kAuthWaits; ++i) {
        co_await QCoro::sleepFor(m_authWaitStep);
        if (!self)
            co_return;
        if (m_myId && !m_myId().isEmpty())
            break;
    }
    // Fills in the user only when the window was opened without one. From here on m_userId is what
    // the store is compared with, so a later sign-in by someone else does not replace it.
    if (m_userId.isEmpty() && m_myId) {
        m_userId = m_myId();
        emit userChanged();
    }
    m_authReady = true;
    emit changed();
    // An unconfirmed user skips the load. That may be a stop, handled just below, or an unreadable
    // store, in which case the session carries on and the timer still starts.
    if (co_await confirmUser())
        co_await loadMessages();
    if (!self || self->stopped())
        co_return;
    // A store that could not be read leaves the first load to the polls.
    if (m_loading) {
        m_loading = false;
        emit changed();
    }
    m_pollTimer.start();
}

QCoro::Task<bool> ChatSession::confirmUser() {
    QPointer<ChatSession> self(this);
    if (stopped())
        co_return false;
    SecureStorage *storage = secureStorageProvider();
    QByteArray stamp = storage->changeStamp();
    if (m_confirmedStamp == stamp)
        co_return true;
    std::optional<QString> stored;
    try {
        stored = co_await storage->getUserId();
    } catch (const std::exception &e) {
        qWarning("Signed-in user not confirmed: %s", e.what());
        co_return false;
    }
    if (!self || self->stopped())
        co_return false;
    if (stored && !stored->isEmpty() && *stored == m_userId) {
        m_confirmedStamp = std::move(stamp);
        co_return true;
    }
    stop(stored && !stored->isEmpty() ? kOtherUserNotice : kSignedOutNotice);
    co_return false;
}

// Setting the notice is what makes stopped() true, so it comes before the signal that makes the
// view read the state again. The loading and uploading flags are cleared because work cut short by
// the stop may return without doing so.
void ChatSession::stop(const QString &notice) {
    m_stopNotice = notice;
    m_pollTimer.stop();
    m_loading = false;
    m_uploading = false;
    emit changed();
}

QCoro::Task<> ChatSession::checkThenPoll() {
    QPointer<ChatSession> self(this);
    m_checking = true;
    const bool confirmed = co_await confirmUser();
    if (!self)
        co_return;
    // Cleared before the poll rather than after it, so ticks during a slow poll still check the
    // user. A second request is then held back by m_polling.
    m_checking = false;
    if (confirmed)
        co_await poll();
}

QCoro::Task<> ChatSession::loadMessages() {
    QPointer<ChatSession> self(this);
    try {
        // A long conversation is one large answer: it is read on a worker
        // thread, and only what the model keeps comes back.
        auto fetch = backend()->getRaw(messagesPath());
        QByteArray body = co_await fetch;
        QFuture<ConversationAnswer> reading =
            QtConcurrent::run([body = std::move(body), me = myId()]() mutable {
                ConversationAnswer answer = ConversationAnswer::read(std::exchange(body, {}), me,
                                                                     OnlineMessageModel::kKept);
#ifdef __GLIBC__
                // The answer and its JSON were freed into this thread's heap
                // arena, which glibc keeps for later use: given back, the window
                // holds only what it keeps.
                malloc_trim(0);
#endif
                return answer;
            });
        ConversationAnswer answer = co_await reading;
        if (!self || self->stopped())
            co_return;
        if (answer.error)
            throw *answer.error;
        m_messages.replaceAll(answer.newest, std::move(answer.older));
        m_loading = false;
        emit changed();
        emit appended();
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        qWarning("Conversation not loaded: %s", e.what());
        m_loading = false;
        emit changed();
    }
}

QString ChatSession::since() const {
    // The last element is read only for a non-empty list, since constLast() requires one.
    const auto &all = m_messages.messages();
    return all.isEmpty() ? QString() : all.constLast().createdAt.toIsoString();
}

QCoro::Task<> ChatSession::poll() {
    // While the backend fails, the back-off lets one poll through at its pace.
    if (m_polling || stopped() || !storeConnectionProvider()->admitBackground())
        co_return;
    QPointer<ChatSession> self(this);
    QUrlQuery query;
    if (const QString from = since(); !from.isEmpty())
        query.addQueryItem(QStringLiteral("since"), from);
    m_polling = true;
    try {
        const QJsonValue body = co_await backend()->get(messagesPath(), query);
        if (!self)
            co_return;
        m_polling = false;
        // An answer that comes after the user left is not shown.
        if (stopped())
            co_return;
        if (m_messages.append(OnlineMessage::listFromJson(body, myId())) > 0)
            emit appended();
    } catch (const std::exception &) {
        // The next tick tries again.
        if (self)
            m_polling = false;
    }
}

bool ChatSession::send(const QString &text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || stopped())
        return false;
    m_messages.append({OnlineMessage::local(trimmed)});
    emit appended();
    detach(sendText(trimmed), "chat text send");
    return true;
}

QCoro::Task<> ChatSession::sendText(QString text) {
    QPointer<ChatSession> self(this);
    // The backend and the body are taken before the first wait, so the request itself needs no
    // member of this object afterwards.
    OnlineBackend *backend = this->backend();
    const QJsonObject body{{QStringLiteral("receiverId"), m_receiverId},
                           {QStringLiteral("text"), text}};
    // If the user is not confirmed nothing is posted, but the message already shown stays on
    // screen.
    if (!co_await confirmUser())
        co_return;
    // The answer is not read; a failed send leaves the message on screen, and
    // says why when the backend could not be reached.
    try {
        co_await backend->post(QStringLiteral("/messages/send"), body);
    } catch (const std::exception &e) {
        qWarning("Message not sent: %s", e.what());
        if (self && StoreConnection::isUnreachable(e))
            emit self->notice(StoreConnection::kNeedsConnection);
    }
}

void ChatSession::uploadFiles(const QList<QUrl> &files) {
    for (const QUrl &url : files) {
        if (url.isLocalFile())
            detach(uploadAndSend(url.toLocalFile()), "chat file upload");
    }
}

void ChatSession::setUploading(bool on) {
    m_uploading = on;
    emit changed();
}

QCoro::Task<> ChatSession::uploadAndSend(QString path) {
    QPointer<ChatSession> self(this);
    const QFileInfo info(path);
    if (stopped() || !info.exists() || !info.isFile())
        co_return;
    // A file of exactly 52,428,800 bytes is still accepted; one byte more is refused.
    if (info.size() > kMaxUploadBytes) {
        emit notice(QStringLiteral("50 MB-аас том файл илгээх боломжгүй"));
        co_return;
    }
    setUploading(true);
    try {
        if (!co_await confirmUser())
            throw userNotConfirmed();
        const QList<MultipartPart> parts{
            MultipartPart::file(QStringLiteral("file"), path, info.fileName())};
        const QJsonValue answer =
            co_await backend()->upload(QStringLiteral("/messages/upload"), parts);
        // An answer that is not a JSON object becomes an empty one here, so its fields are missing
        // and the check below rejects it.
        const QJsonObject json = answer.toObject();
        const QJsonValue url = json.value(QLatin1String("url"));
        const QJsonValue filename = json.value(QLatin1String("filename"));
        const QJsonValue size = json.value(QLatin1String("size"));
        // JSON numbers arrive as doubles, so the size is tested for being whole: 1536 survives the
        // round trip through qint64, while 1536.5 comes back as 1536 and is rejected, as is a
        // negative size.
        if (!url.isString() || !filename.isString() || !size.isDouble() || size.toDouble() < 0 ||
            size.toDouble() != double(qint64(size.toDouble())))
            throw Error(
                Error::Kind::Validation,
                QStringLiteral("The upload answer lacks \"url\", \"filename\" or \"size\""));
        const QString text =
            ChatText::fileMessage(filename.toString(), qint64(size.toDouble()), url.toString());
        if (!self)
            co_return;
        // The upload took a while: the user may have changed meanwhile.
        if (!co_await self->confirmUser())
            throw userNotConfirmed();
        // The message is shown and the uploading state ends before the link is posted. If that
        // post fails, the message stays on screen and the handler below raises a notice.
        m_messages.append({OnlineMessage::local(text)});
        setUploading(false);
        emit appended();
        const QJsonObject message{{QStringLiteral("receiverId"), m_receiverId},
                                  {QStringLiteral("text"), text}};
        co_await backend()->post(QStringLiteral("/messages/send"), message);
    } catch (const std::exception &e) {
        qWarning("File not sent: %s", e.what());
        if (!self)
            co_return;
        setUploading(false);
        // A stopped window already says why.
        if (!stopped())
            emit notice(StoreConnection::isUnreachable(e)
                            ? StoreConnection::kNeedsConnection
                            : QStringLiteral("Файл илгээхэд алдаа гарлаа"));
    }
}

} // namespace dovrek
