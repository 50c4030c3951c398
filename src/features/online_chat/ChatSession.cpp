#include "ChatSession.h"

#include "ChatText.h"
#include "OnlineBackend.h"
#include "core/api/ApiClient.h"
#include "core/config/Config.h"
#include "core/config/Error.h"
#include "features/auth/AuthNotifier.h"

#include <QCoroTimer>
#include <QFileInfo>
#include <QJsonObject>
#include <QPointer>

namespace dovrek {

namespace {

constexpr int kAuthWaits = 20;

QString signedInUserId() {
    const auto &user = authProvider()->state().user;
    return user ? user->id : QString();
}

} // namespace

ChatSession::ChatSession(QObject *parent)
    : QObject(parent)
    , m_myId(signedInUserId) {
    m_pollTimer.setInterval(Config::instance().timings.chatWindowPoll);
    connect(&m_pollTimer, &QTimer::timeout, this, [this] {
        if (m_pollsInFlight < kMaxPollsInFlight)
            poll();
    });
}

ChatSession::~ChatSession() = default;

void ChatSession::componentComplete() {
    waitForAuth();
}

OnlineBackend *ChatSession::backend() {
    // Made on first use, after the first frame: making the HTTP client reads
    // the trusted certificates, which the window need not wait for.
    if (!m_backend)
        m_backend = onlineBackendProvider();
    return m_backend;
}

QString ChatSession::myId() const {
    return m_myId ? m_myId() : QString();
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
        if (!myId().isEmpty())
            break;
    }
    m_authReady = true;
    emit changed();
    co_await loadMessages();
    if (self)
        m_pollTimer.start();
}

QCoro::Task<> ChatSession::loadMessages() {
    QPointer<ChatSession> self(this);
    try {
        const QJsonValue body = co_await backend()->get(messagesPath());
        if (!self)
            co_return;
        m_messages.replaceAll(OnlineMessage::listFromJson(body, myId()));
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
    const auto &all = m_messages.messages();
    return all.isEmpty() ? QString() : all.constLast().createdAt.toIsoString();
}

QCoro::Task<> ChatSession::poll() {
    QPointer<ChatSession> self(this);
    QUrlQuery query;
    if (const QString from = since(); !from.isEmpty())
        query.addQueryItem(QStringLiteral("since"), from);
    ++m_pollsInFlight;
    try {
        const QJsonValue body = co_await backend()->get(messagesPath(), query);
        if (!self)
            co_return;
        --m_pollsInFlight;
        const QList<OnlineMessage> fresh = OnlineMessage::listFromJson(body, myId());
        if (!fresh.isEmpty()) {
            m_messages.append(fresh);
            emit appended();
        }
    } catch (const std::exception &) {
        // The next tick tries again.
        if (self)
            --m_pollsInFlight;
    }
}

bool ChatSession::send(const QString &text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return false;
    m_messages.append({OnlineMessage::local(trimmed)});
    emit appended();
    const QJsonObject body{{QStringLiteral("receiverId"), m_receiverId},
                           {QStringLiteral("text"), trimmed}};
    // The answer is not read; a failed send leaves the message on screen.
    [](OnlineBackend *backend, QJsonObject body) -> QCoro::Task<> {
        try {
            co_await backend->post(QStringLiteral("/messages/send"), body);
        } catch (const std::exception &e) {
            qWarning("Message not sent: %s", e.what());
        }
    }(backend(), body);
    return true;
}

void ChatSession::uploadFiles(const QList<QUrl> &files) {
    for (const QUrl &url : files) {
        if (url.isLocalFile())
            uploadAndSend(url.toLocalFile());
    }
}

void ChatSession::setUploading(bool on) {
    m_uploading = on;
    emit changed();
}

QCoro::Task<> ChatSession::uploadAndSend(QString path) {
    QPointer<ChatSession> self(this);
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile())
        co_return;
    if (info.size() > kMaxUploadBytes) {
        emit notice(QStringLiteral("50 MB-аас том файл илгээх боломжгүй"));
        co_return;
    }
    setUploading(true);
    try {
        const QList<MultipartPart> parts{
            MultipartPart::file(QStringLiteral("file"), path, info.fileName())};
        const QJsonValue answer =
            co_await backend()->upload(QStringLiteral("/messages/upload"), parts);
        const QJsonObject json = answer.toObject();
        const QJsonValue url = json.value(QLatin1String("url"));
        const QJsonValue filename = json.value(QLatin1String("filename"));
        const QJsonValue size = json.value(QLatin1String("size"));
        if (!url.isString() || !filename.isString() || !size.isDouble() || size.toDouble() < 0 ||
            size.toDouble() != double(qint64(size.toDouble())))
            throw Error(
                Error::Kind::Validation,
                QStringLiteral("The upload answer lacks \"url\", \"filename\" or \"size\""));
        const QString text =
            ChatText::fileMessage(filename.toString(), qint64(size.toDouble()), url.toString());
        if (!self)
            co_return;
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
        emit notice(QStringLiteral("Файл илгээхэд алдаа гарлаа"));
    }
}

} // namespace dovrek
