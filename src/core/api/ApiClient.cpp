#include "ApiClient.h"

#include "CancelToken.h"
#include "FileTransfer.h"
#include "HttpLog.h"
#include "Https.h"
#include "core/config/FileFailure.h"
#include "core/storage/SecureStorage.h"
#include "core/storage/SessionLock.h"

#include <QCoroSignal>
#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QJsonObject>
#include <QPointer>

#include <memory>

namespace dovrek {

namespace {

const QByteArray kGet = QByteArrayLiteral("GET");
const QByteArray kPost = QByteArrayLiteral("POST");
const QByteArray kDelete = QByteArrayLiteral("DELETE");

// Quotes a name for a Content-Disposition parameter the way browsers do, so a
// name cannot end the header or start another.
QByteArray dispositionValue(const QString &text) {
    QByteArray out = text.toUtf8();
    out.replace('"', "%22").replace('\r', "%0D").replace('\n', "%0A");
    return out;
}

std::unique_ptr<QHttpMultiPart> buildMultipart(const QList<MultipartPart> &parts,
                                               QStringList *logLines) {
    auto multipart = std::make_unique<QHttpMultiPart>(QHttpMultiPart::FormDataType);
    logLines->clear();
    logLines->append(QStringLiteral("multipart/form-data; boundary=%1")
                         .arg(QString::fromLatin1(multipart->boundary())));
    for (const MultipartPart &p : parts) {
        QHttpPart part;
        QByteArray disposition = "form-data; name=\"" + dispositionValue(p.name) + '"';
        if (p.isFile()) {
            auto *file = new QFile(p.filePath, multipart.get());
            if (!file->open(QIODevice::ReadOnly))
                throw Error(
                    Error::Kind::File,
                    QStringLiteral("Cannot read %1: %2").arg(p.filePath, file->errorString()));
            const QString type = p.contentType.isEmpty()
                                     ? QStringLiteral("application/octet-stream")
                                     : p.contentType;
            disposition += "; filename=\"" + dispositionValue(p.fileName) + '"';
            part.setRawHeader("Content-Type", type.toUtf8());
            part.setBodyDevice(file);
            // The file's name is the sender's own: only its size is shown.
            logLines->append(QStringLiteral("%1: file (%2 bytes, %3)")
                                 .arg(p.name, QString::number(file->size()), type));
        } else {
            part.setBody(p.value.toUtf8());
            QString shown;
            if (HttpLog::isSecretKey(p.name))
                shown = HttpLog::kMask;
            else if (HttpLog::isPersonalKey(p.name))
                shown = HttpLog::shapeOf(p.value);
            else
                shown = QString::fromUtf8(encodeBody(p.value));
            logLines->append(QStringLiteral("%1: %2").arg(p.name, shown));
        }
        part.setRawHeader("Content-Disposition", disposition);
        multipart->append(part);
    }
    return multipart;
}

QString encodedQuery(const QUrlQuery &query) {
    // QUrlQuery leaves '+' and other sub-delimiters as they are, and servers
    // read a '+' as a space: every name and value is encoded in full instead.
    QStringList pairs;
    for (const auto &[name, value] : query.queryItems(QUrl::FullyDecoded))
        pairs << QString::fromLatin1(QUrl::toPercentEncoding(name) + '=' +
                                     QUrl::toPercentEncoding(value));
    return pairs.join(QLatin1Char('&'));
}

} // namespace

struct ApiClient::Request {
    QByteArray method;
    QUrl url;
    QByteArray body;
    bool hasBody = false;
    QList<MultipartPart> parts;
    bool multipart = false;
    FileSink *sink = nullptr;
    std::shared_ptr<CancelToken> cancel;
    bool rawAnswer = false;
};

// The ".part" file a download is written to; removed again unless committed.
class ApiClient::FileSink {
public:
    FileSink(const QString &target, DownloadOptions options)
        : m_target(target)
        , m_part(target + QStringLiteral(".part"))
        , m_options(std::move(options)) {}
    ~FileSink() {
        const bool cancelled = m_options.cancel && m_options.cancel->isCancelled() &&
                               !m_options.cancel->keepsWhatCame();
        if (!m_committed && (!m_options.resume || cancelled))
            QFile::remove(m_part);
    }

    qint64 resumeFrom() const { return m_resumeFrom; }

    const DownloadOptions &options() const { return m_options; }
    const QString &partPath() const { return m_part; }

    // Starts the file empty, and fails early, before any request, when it
    // cannot be written. A new file rather than a truncated one: ext4 writes a
    // file that was truncated to nothing back to disk when it is closed, which
    // would hold up the end of every download.
    void begin() {
        m_resumeFrom = 0;
        if (m_options.resume && m_options.resumeState && !m_startOver &&
            !m_options.resumeState->validator.isEmpty()) {
            const qint64 kept = QFileInfo(m_part).size();
            if (kept > 0) {
                m_resumeFrom = kept;
                return;
            }
        }
        m_startOver = false;
        QFile::remove(m_part);
        QFile file(m_part);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            throw FileFailure::error(QStringLiteral("Cannot write %1").arg(m_part), m_part,
                                     FileFailure::lastSystemError());
    }

    // What the server said of the file, for the next try.
    void learn(const FileTransfer::Result &result) {
        DownloadResume *state = m_options.resumeState.get();
        if (!state)
            return;
        // A part of another file, or none at all for a file that shrank.
        if (result.rangeMismatch || (result.status == 416 && m_resumeFrom > 0)) {
            *state = {};
            m_startOver = true;
        } else if (result.status >= 200 && result.status < 300 && result.status != 206) {
            state->validator = result.validator;
            state->total = result.total;
        }
    }
    // A part of another file came: the next try asks for the whole file.
    bool mustStartOver() const { return m_startOver; }

    void commit() {
        if (QFile::exists(m_target) && !QFile::remove(m_target))
            throw Error(Error::Kind::File, QStringLiteral("Cannot replace %1").arg(m_target));
        QFile part(m_part);
        if (!part.rename(m_target))
            throw Error(Error::Kind::File, QStringLiteral("Cannot move the download to %1: %2")
                                               .arg(m_target, part.errorString()));
        m_committed = true;
    }

private:
    QString m_target;
    QString m_part;
    DownloadOptions m_options;
    bool m_committed = false;
    bool m_startOver = false;
    qint64 m_resumeFrom = 0;
};

// One token renewal under way; `finished` fires once, with its outcome.
class ApiClient::Renewal : public QObject {
    Q_OBJECT
public:
    bool outcome = false;
signals:
    void finished(bool renewed);
};

ApiClient::ApiClient(SecureStorage *storage, const Config &config, QObject *parent)
    : QObject(parent)
    , m_storage(storage)
    , m_http(new HttpExchange(config, this))
    , m_apiUrl(config.apiUrl)
    , m_timings(config.timings) {
    if (!m_apiUrl.isValid() || m_apiUrl.scheme() != QLatin1String("https"))
        m_setupError = QStringLiteral("No https:// backend address is configured");
    if (m_http->caProblem())
        m_setupError = m_http->caProblem();
}

ApiClient::~ApiClient() = default;

void ApiClient::setOnAuthFailure(std::function<void()> callback) {
    m_onAuthFailure = std::move(callback);
}

void ApiClient::reportAuthFailure() const {
    if (m_onAuthFailure)
        m_onAuthFailure();
}

QCoro::Task<std::optional<QString>> ApiClient::accessToken() {
    if (m_accessToken && m_accessToken->stamp == m_storage->changeStamp()) {
        // A copy: QCoro's co_return moves from what it is given, a member too.
        std::optional<QString> kept = m_accessToken->token;
        co_return kept;
    }
    co_return co_await readAccessToken();
}

// The stamp is taken before the read: a change that the read may miss
// renews it, and the next request reads again.
QCoro::Task<std::optional<QString>> ApiClient::readAccessToken() {
    QPointer<ApiClient> self(this);
    QByteArray stamp = m_storage->changeStamp();
    std::optional<QString> token = co_await m_storage->getAccessToken();
    if (self)
        self->m_accessToken = KeptToken{std::move(stamp), token};
    co_return token;
}

QString ApiClient::pathSegment(const QString &value) {
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

QUrl ApiClient::endpoint(const QString &path, const QUrlQuery &query) const {
    QUrl url = m_apiUrl;
    const QString relative = path.startsWith(QLatin1Char('/')) ? path : QLatin1Char('/') + path;
    url.setPath(m_apiUrl.path() + relative, QUrl::TolerantMode);
    if (!query.isEmpty())
        url.setQuery(encodedQuery(query), QUrl::StrictMode);
    return url;
}

QCoro::Task<ApiResponse> ApiClient::get(const QString &path, const QUrlQuery &query,
                                        std::shared_ptr<CancelToken> cancel) {
    Request request;
    request.method = kGet;
    request.url = endpoint(path, query);
    request.cancel = std::move(cancel);
    co_return co_await send(std::move(request));
}

QCoro::Task<ApiResponse> ApiClient::getRaw(const QString &path, const QUrlQuery &query) {
    Request request;
    request.method = kGet;
    request.url = endpoint(path, query);
    request.rawAnswer = true;
    co_return co_await send(std::move(request));
}

QCoro::Task<ApiResponse> ApiClient::post(const QString &path, const QJsonValue &body) {
    Request request;
    request.method = kPost;
    request.url = endpoint(path);
    request.hasBody = !body.isNull() && !body.isUndefined();
    request.body = encodeBody(body);
    co_return co_await send(std::move(request));
}

QCoro::Task<ApiResponse> ApiClient::del(const QString &path) {
    Request request;
    request.method = kDelete;
    request.url = endpoint(path);
    co_return co_await send(std::move(request));
}

QCoro::Task<ApiResponse> ApiClient::postMultipart(const QString &path,
                                                  const QList<MultipartPart> &parts) {
    Request request;
    request.method = kPost;
    request.url = endpoint(path);
    request.multipart = true;
    request.parts = parts;
    co_return co_await send(std::move(request));
}

QCoro::Task<void> ApiClient::download(const QUrl &url, const QString &filePath,
                                      DownloadOptions options) {
    if (!isHttpsAddress(url))
        throw Error(Error::Kind::Validation,
                    QStringLiteral("Refusing to download from a non-HTTPS address: %1")
                        .arg(url.toDisplayString()));
    const std::shared_ptr<CancelToken> cancel = options.cancel;
    if (cancel && cancel->isCancelled())
        throw Error(Error::Kind::Cancelled, QStringLiteral("Download cancelled"));

    FileSink sink(filePath, std::move(options));
    Request request;
    request.method = kGet;
    request.url = url;
    request.sink = &sink;
    request.cancel = cancel;
    try {
        co_await send(request);
    } catch (const Error &) {
        // The server resumed another file than the one begun (it ignored
        // If-Range): the kept part is dropped and the file fetched whole.
        if (!sink.mustStartOver())
            throw;
    }
    if (sink.mustStartOver()) {
        if (sink.options().onRestart)
            sink.options().onRestart();
        co_await send(request);
    }
    sink.commit();
}

// The auth interceptor around one request: a 401 renews the tokens once and
// sends the request again; when that second attempt fails in any way, the
// caller gets the first 401. Only one renewal per request, so a backend that
// keeps refusing cannot keep the client renewing forever.
QCoro::Task<ApiResponse> ApiClient::send(Request request) {
    if (request.cancel && request.cancel->isCancelled())
        throw Error(Error::Kind::Cancelled, QStringLiteral("Request cancelled"));
    std::optional<HttpError> refused;
    QString sentToken;
    try {
        co_return co_await attempt(request, &sentToken);
    } catch (const HttpError &error) {
        if (error.status() != 401)
            throw;
        refused = error;
    }

    if (!co_await renewAfterRefusal(sentToken))
        throw *refused;
    if (request.cancel && request.cancel->isCancelled())
        throw Error(Error::Kind::Cancelled, QStringLiteral("Request cancelled"));

    try {
        co_return co_await attempt(request);
    } catch (const Error &error) {
        // The caller's own cancel is reported as such, never as the 401.
        if (error.kind() == Error::Kind::Cancelled)
            throw;
    }
    throw *refused;
}

QCoro::Task<ApiResponse> ApiClient::attempt(const Request &request, QString *sentToken) {
    if (m_setupError)
        throw Error(Error::Kind::Connection, *m_setupError);

    HttpExchange::Request out;
    out.method = request.method;
    out.url = request.url;
    out.rawAnswer = request.rawAnswer;

    // The bearer token goes to the backend's own origin only: an installer
    // address on another host never receives the user's credentials.
    if (sameOrigin(request.url, m_apiUrl)) {
        const std::optional<QString> token = co_await accessToken();
        if (token) {
            out.authorization = "Bearer " + token->toUtf8();
            if (sentToken)
                *sentToken = *token;
        }
    }

    if (request.multipart) {
        out.multipart = buildMultipart(request.parts, &out.shownBody);
    } else {
        out.body = request.body;
        if (request.hasBody)
            out.shownBody = HttpLog::bodyLines(decodeBody(request.body));
    }
    if (!request.sink) {
        out.cancel = request.cancel;
        co_return co_await m_http->send(std::move(out));
    }

    request.sink->begin();
    HttpExchange::Transfer toFile = [this, &request, authorization = out.authorization]() {
        return transferToFile(request, authorization);
    };
    co_return co_await m_http->send(std::move(out), std::move(toFile));
}

// Large files go through libcurl on threads of their own: Qt's HTTP stack
// hands every 16 KiB record from its thread to the caller's through the event
// loop and reaches about 60 % of the speed of a plain transfer on two cores.
QCoro::Task<HttpExchange::Outcome> ApiClient::transferToFile(const Request &request,
                                                             QByteArray authorization) {
    FileTransfer::Request transfer;
    transfer.url = request.url;
    // The rule of the first address, for every address a redirect names
    // too. Called on the transfer's thread; the exchange outlives it and
    // only reads its settings.
    transfer.hop = [api = m_apiUrl, http = static_cast<const HttpExchange *>(m_http),
                    authorization = std::move(authorization)](const QUrl &url) {
        FileTransfer::Hop hop;
        if (sameOrigin(url, api))
            hop.authorization = authorization;
        hop.extraCaPem = http->extraCaPemFor(url);
        return hop;
    };
    transfer.connectTimeout = m_timings.httpConnectTimeout;
    transfer.receiveTimeout = m_timings.httpReceiveTimeout;
    transfer.filePath = request.sink->partPath();
    transfer.onData = request.sink->options().onData;
    transfer.onProgress = request.sink->options().onProgress;
    transfer.resumeFrom = request.sink->resumeFrom();
    if (const auto &state = request.sink->options().resumeState) {
        transfer.ifRange = state->validator;
        transfer.expectedTotal = state->total;
    }
    transfer.onRestart = request.sink->options().onRestart;
    transfer.onValidator = request.sink->options().onValidator;
    transfer.cancel = request.cancel.get();
    transfer.bandwidth = request.sink->options().bandwidth;
    auto task = FileTransfer::run(std::move(transfer));
    const FileTransfer::Result result = co_await task;
    request.sink->learn(result);

    co_return HttpExchange::Outcome{result.status,  result.statusMessage, result.errorBody,
                                    result.written, result.failure,       {}};
}

QCoro::Task<bool> ApiClient::renewAfterRefusal(QString refusedToken) {
    if (m_renewal) {
        // Held here, so that the object outlives the wait's resumption.
        const std::shared_ptr<Renewal> running = m_renewal;
        co_return co_await qCoro(running.get(), &Renewal::finished);
    }
    const auto renewal = std::make_shared<Renewal>();
    m_renewal = renewal;
    QPointer<ApiClient> self(this);
    bool renewed = false;
    try {
        renewed = co_await renewShared(refusedToken);
    } catch (const std::exception &) {
        renewed = false;
    }
    if (self && m_renewal == renewal)
        m_renewal.reset();
    emit renewal->finished(renewed);
    co_return renewed;
}

QCoro::Task<bool> ApiClient::renewShared(QString refusedToken) {
    // Another process may be renewing with the same single-use refresh
    // token, or signing in or out: wait for it (the event loop keeps
    // running). The refresh token is never spent without the lock.
    const std::unique_ptr<SessionLock> lock = co_await SessionLock::take(m_timings);

    std::optional<QString> stored;
    try {
        // Read anew: another process may have renewed the tokens.
        stored = co_await readAccessToken();
    } catch (const Error &) {
        // Unreadable now: the renewal below decides.
    }
    // Someone else renewed (or signed in) meanwhile: their token is used.
    if (stored && *stored != refusedToken)
        co_return true;
    if (!lock)
        co_return false;
    co_return co_await refreshLocked();
}

QCoro::Task<bool> ApiClient::tryRefresh() {
    const std::unique_ptr<SessionLock> lock = co_await SessionLock::take(m_timings);
    if (!lock)
        co_return false;
    co_return co_await refreshLocked();
}

QCoro::Task<bool> ApiClient::refreshLocked() {
    std::optional<QString> refreshToken;
    std::optional<QString> generation;
    try {
        refreshToken = co_await m_storage->getRefreshToken();
        generation = co_await m_storage->getSessionGeneration();
        // A session saved before generations were kept gets one now, so
        // that a sign-out or sign-in from here on is told apart. It is
        // written back in any case: a store that takes no writes could not
        // keep the new tokens, and the refresh token is not spent for them.
        if (refreshToken) {
            if (!generation)
                generation = SecureStorage::newSessionGeneration();
            co_await m_storage->saveSessionGeneration(*generation);
        }
    } catch (const Error &) {
        co_return false;
    }
    if (!refreshToken) {
        reportAuthFailure();
        co_return false;
    }
    if (m_setupError)
        co_return false;

    // No bearer header and nothing logged, so the refresh token never
    // reaches the console.
    HttpExchange::Request renewal;
    renewal.method = kPost;
    renewal.url = endpoint(QStringLiteral("/auth/refresh"));
    renewal.body = encodeBody(QJsonObject{{QStringLiteral("refreshToken"), *refreshToken}});
    renewal.connectTimeout = m_timings.refreshTimeout;
    renewal.receiveTimeout = m_timings.refreshTimeout;
    renewal.logged = false;
    bool refused = false;
    QJsonValue answerBody;
    try {
        answerBody = (co_await m_http->send(std::move(renewal))).body;
    } catch (const HttpError &error) {
        if (error.status() != 401 && error.status() != 403)
            co_return false;
        refused = true;
    } catch (const Error &) {
        co_return false;
    }

    if (refused) {
        // The backend refused the refresh token: that session is over. The
        // store is emptied only while it still holds that token; tokens saved
        // meanwhile (another sign-in) belong to a session that goes on.
        try {
            if (co_await m_storage->getRefreshToken() != refreshToken)
                co_return false;
            co_await m_storage->clearAll();
        } catch (const Error &) {
            // Signing out in memory matters more than what the store kept.
        }
        reportAuthFailure();
        co_return false;
    }

    const QJsonObject answer = answerBody.toObject();
    const QJsonValue access = answer.value(QLatin1String("accessToken"));
    const QJsonValue refresh = answer.value(QLatin1String("refreshToken"));
    if (!access.isString() || !refresh.isString())
        co_return false;
    try {
        // Signed out or signed in anew while the answer was on its way: the
        // old session's tokens must not come back.
        if (co_await m_storage->getSessionGeneration() != generation)
            co_return false;
        co_await m_storage->saveTokens(access.toString(), refresh.toString());
    } catch (const Error &) {
        co_return false;
    }
    co_return true;
}

} // namespace dovrek

#include "ApiClient.moc"
