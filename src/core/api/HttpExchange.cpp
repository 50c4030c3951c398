#include "HttpExchange.h"

#include "CancelToken.h"
#include "HttpLog.h"
#include "Https.h"

#include <QCoroSignal>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTimer>

namespace dovrek {

namespace {

bool isSuccess(int status) {
    return status >= 200 && status < 300;
}

// Deletes a reply without letting it call back into a coroutine frame that is
// going away.
struct ReplyDeleter {
    void operator()(QNetworkReply *reply) const {
        reply->disconnect();
        if (reply->isRunning())
            reply->abort();
        reply->deleteLater();
    }
};
using ReplyPtr = std::unique_ptr<QNetworkReply, ReplyDeleter>;

QString sizeText(qint64 bytes) {
    constexpr qint64 kMiB = 1024 * 1024;
    if (bytes % kMiB == 0)
        return QStringLiteral("%1 MiB").arg(bytes / kMiB);
    return QStringLiteral("%1 bytes").arg(bytes);
}

} // namespace

HttpExchange::HttpExchange(const Config &config, QObject *parent)
    : QObject(parent)
    , m_nam(new QNetworkAccessManager(this))
    , m_apiUrl(config.apiUrl)
    , m_timings(config.timings)
    , m_maxAnswerBytes(config.maxAnswerBytes) {
    if (config.caFile.isEmpty())
        return;
    m_extraCas = QSslCertificate::fromPath(config.caFile);
    if (m_extraCas.isEmpty()) {
        m_caProblem = QStringLiteral("No CA certificate could be read from %1").arg(config.caFile);
        return;
    }
    for (const QSslCertificate &certificate : std::as_const(m_extraCas))
        m_extraCaPem += certificate.toPem();
    trustExtraCas(m_nam, m_extraCas,
                  [api = m_apiUrl](const QUrl &url) { return extraCaAppliesTo(url, api); });
}

HttpExchange::~HttpExchange() = default;

void HttpExchange::ended() {
    --m_running;
    if (m_handshakes < kHandshakesPerPool)
        return;
    // After the reply is gone, and only if nothing else started meanwhile.
    QTimer::singleShot(0, this, [this] {
        if (m_running > 0 || m_handshakes < kHandshakesPerPool)
            return;
        m_handshakes = 0;
        m_nam->clearConnectionCache();
    });
}

QByteArray HttpExchange::extraCaPemFor(const QUrl &url) const {
    return extraCaAppliesTo(url, m_apiUrl) ? m_extraCaPem : QByteArray();
}

QCoro::Task<ApiResponse> HttpExchange::send(Request request, Transfer transfer) {
    const Millis connectTimeout = request.connectTimeout.value_or(m_timings.httpConnectTimeout);
    const Millis receiveTimeout = request.receiveTimeout.value_or(m_timings.httpReceiveTimeout);
    if (request.logged)
        HttpLog::request(request.method, request.url,
                         request.method == "GET" ? QStringList() : request.shownBody);
    QElapsedTimer clock;
    clock.start();

    Outcome x;
    if (transfer) {
        x = co_await transfer();
    } else {
        QNetworkRequest nr(request.url);
        nr.setTransferTimeout(int(receiveTimeout.count()));
        // HTTP/1.1 only: the connect timeout ends on per-request signals
        // (requestSent, encrypted) that HTTP/1.1 connections are known to give.
        nr.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
        // Redirects are checked one by one (await): Qt would carry the
        // Authorization header to any host a redirect names.
        nr.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                        QNetworkRequest::UserVerifiedRedirectPolicy);
        if (!request.authorization.isEmpty())
            nr.setRawHeader("Authorization", request.authorization);
        if (!request.accept.isEmpty())
            nr.setRawHeader("Accept", request.accept);
        if (!request.contentType.isEmpty() && !request.multipart)
            nr.setHeader(QNetworkRequest::ContentTypeHeader, request.contentType);

        QNetworkReply *raw = nullptr;
        if (request.multipart)
            raw = m_nam->post(nr, request.multipart.get());
        else if (request.method == "GET")
            raw = m_nam->get(nr);
        else if (request.method == "DELETE")
            raw = m_nam->deleteResource(nr);
        else
            raw = m_nam->post(nr, request.body);
        ReplyPtr reply(raw);
        // Qt's network thread reads no further ahead than this, so an answer
        // over the bound stops at it instead of piling up in memory.
        raw->setReadBufferSize(m_maxAnswerBytes + 1);
        if (request.multipart)
            request.multipart.release()->setParent(raw);
        connect(raw, &QNetworkReply::encrypted, this, [this] { ++m_handshakes; });
        ++m_running;
        QPointer<HttpExchange> self(this);
        try {
            x = co_await await(raw, connectTimeout, receiveTimeout, request.cancel);
        } catch (...) {
            if (self)
                self->ended();
            throw;
        }
        if (self)
            self->ended();
    }
    const qint64 elapsed = clock.elapsed();

    if (x.failure) {
        if (request.logged)
            HttpLog::failure(request.method, request.url,
                             x.failure->kindName() + QStringLiteral(": ") + x.failure->message(),
                             elapsed);
        throw *x.failure;
    }
    if (request.rawAnswer && isSuccess(x.status)) {
        if (request.logged)
            HttpLog::response(request.method, request.url, x.status, x.statusMessage, elapsed,
                              {QStringLiteral("(%1 bytes)").arg(x.body.size())});
        co_return ApiResponse{x.status, QJsonValue(), std::move(x.body)};
    }
    const QJsonValue body = decodeBody(x.body);
    const AnswerView shown = request.shownAnswer ? request.shownAnswer : &HttpLog::bodyLines;
    if (!isSuccess(x.status)) {
        if (request.logged)
            HttpLog::failure(
                request.method, request.url,
                QStringLiteral("%1 %2").arg(QString::number(x.status), x.statusMessage).trimmed(),
                elapsed, shown(body));
        throw HttpError(x.status, x.statusMessage, body, x.retryAfter);
    }
    if (request.logged)
        HttpLog::response(
            request.method, request.url, x.status, x.statusMessage, elapsed,
            x.written >= 0
                ? QStringList{QStringLiteral("(%1 bytes written to file)").arg(x.written)}
                : shown(body));
    co_return ApiResponse{x.status, body, {}};
}

QCoro::Task<HttpExchange::Outcome>
HttpExchange::await(QNetworkReply *reply, Millis connectTimeout, Millis receiveTimeout,
                    const std::shared_ptr<CancelToken> &cancel) const {
    enum class Abort { None, ConnectTimeout, Redirect, TooLarge, Cancelled };
    Abort aborted = Abort::None;
    Outcome x;
    auto abortWith = [&aborted, reply](Abort why) {
        if (aborted == Abort::None)
            aborted = why;
        reply->abort();
    };

    // Every connection lives only while this frame does.
    QObject guard;
    QTimer connectTimer;
    connectTimer.setSingleShot(true);
    connectTimer.setInterval(connectTimeout);
    QObject::connect(&connectTimer, &QTimer::timeout, &guard,
                     [abortWith] { abortWith(Abort::ConnectTimeout); });
    // Qt reports a new connection attempt (another address of the host) and
    // the moment the request went out on an encrypted connection.
    QObject::connect(reply, &QNetworkReply::socketStartedConnecting, &guard,
                     [&connectTimer] { connectTimer.start(); });
    auto connected = [&connectTimer] {
        connectTimer.stop();
    };
    QObject::connect(reply, &QNetworkReply::encrypted, &guard, connected);
    QObject::connect(reply, &QNetworkReply::requestSent, &guard, connected);
    QObject::connect(reply, &QNetworkReply::uploadProgress, &guard,
                     [&connectTimer](qint64 sent, qint64) {
                         if (sent > 0)
                             connectTimer.stop();
                     });
    connectTimer.start();

    // An answer over the bound is dropped as soon as it says or shows so,
    // before it is held in memory.
    // The abort waits for the signal's end: Qt reports a reply's error once,
    // and aborting inside its own report would report it again.
    const qint64 cap = m_maxAnswerBytes;
    auto tooLarge = [&aborted, reply] {
        if (aborted != Abort::None)
            return;
        aborted = Abort::TooLarge;
        QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
    };
    QObject::connect(
        reply, &QNetworkReply::metaDataChanged, &guard, [reply, tooLarge, connected, cap] {
            connected();
            const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
            if (length.isValid() && length.toLongLong() > cap)
                tooLarge();
        });
    QObject::connect(reply, &QNetworkReply::downloadProgress, &guard,
                     [reply, tooLarge, cap](qint64 received, qint64) {
                         if (received > cap || reply->bytesAvailable() > cap)
                             tooLarge();
                     });

    // Redirects are followed within the same origin only; one to another
    // host or down to http is an error instead of a leak of the credentials.
    QUrl refusedRedirect;
    QObject::connect(reply, &QNetworkReply::redirected, &guard,
                     [reply, abortWith, &refusedRedirect](const QUrl &to) {
                         const QUrl from = reply->request().url();
                         const QUrl target = from.resolved(to);
                         if (sameOrigin(target, from)) {
                             emit reply->redirectAllowed();
                             return;
                         }
                         refusedRedirect = target;
                         abortWith(Abort::Redirect);
                     });

    if (cancel) {
        QObject::connect(cancel.get(), &CancelToken::cancelled, &guard,
                         [abortWith] { abortWith(Abort::Cancelled); });
        if (cancel->isCancelled())
            abortWith(Abort::Cancelled);
    }

    if (!reply->isFinished())
        co_await qCoro(reply, &QNetworkReply::finished);
    connectTimer.stop();

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    x.status = status.isValid() ? status.toInt() : 0;
    x.statusMessage = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    x.retryAfter = reply->rawHeader("Retry-After");
    if (reply->isReadable() && aborted == Abort::None) // an aborted reply is closed
        x.body = reply->readAll();

    const QString host = reply->url().host();
    switch (aborted) {
    case Abort::ConnectTimeout:
        x.failure = connectTimeoutError(host, connectTimeout);
        co_return x;
    case Abort::Redirect:
        x.failure = Error(Error::Kind::Connection,
                          QStringLiteral("%1 redirected the request to another address (%2); "
                                         "not followed")
                              .arg(host, HttpLog::shownUrl(refusedRedirect)));
        co_return x;
    case Abort::TooLarge:
        x.failure = Error(Error::Kind::Validation,
                          QStringLiteral("The answer from %1 is larger than %2; it was not read")
                              .arg(host, sizeText(cap)));
        co_return x;
    case Abort::Cancelled:
        x.failure = Error(Error::Kind::Cancelled, QStringLiteral("Request cancelled"));
        co_return x;
    case Abort::None:
        break;
    }

    // A status outside 2xx is the server's answer; an error with no status, or
    // one that broke off a 2xx answer, is a failure of the connection.
    if (reply->error() != QNetworkReply::NoError && (x.status == 0 || isSuccess(x.status))) {
        // Qt ends a reply that was silent for the transfer timeout as cancelled.
        if (reply->error() == QNetworkReply::OperationCanceledError ||
            reply->error() == QNetworkReply::TimeoutError)
            x.failure = receiveTimeoutError(host, receiveTimeout);
        else
            x.failure = Error(Error::Kind::Connection, reply->errorString());
    }
    co_return x;
}

} // namespace dovrek
