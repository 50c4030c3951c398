#pragma once

#include "ApiTypes.h"
#include "HttpError.h"
#include "core/config/Config.h"

#include <QByteArray>
#include <QCoroTask>
#include <QHttpMultiPart>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

namespace dovrek {

class CancelToken;

// One HTTPS request and its answer, with no credentials of its own: the
// client of the backend (ApiClient) and of the card service (CardService)
// put their own Authorization header and bodies on top.
//
// It owns the connection pool, trusts the configured extra CA where it may
// vouch (extraCaAppliesTo), bounds the time to connect (TCP and TLS) and the
// silence afterwards, follows redirects within the same origin only, logs
// every request, answer and failure (HttpLog), and reads at most
// Config::maxAnswerBytes of an answer.
//
// Failures are thrown as dovrek::Error: HttpError for a status outside
// 200-299 (with the decoded body), kind Timeout, kind Connection (TLS, a
// refused redirect), kind Validation for an answer over the size bound, kind
// Cancelled once the request's cancel token fired.
//
// Every TLS 1.3 connection leaves its session in the OpenSSL context of Qt's
// connection to that host, which Qt opens as a client session cache and never
// reads (it resumes only sessions the configuration hands it); each stays
// there, about 7 KiB with the server's certificates, for as long as the
// server's ticket lives (two hours by default). A backend that closes its
// kept-alive connections after a few requests would make a poll grow the
// process all day, so after kHandshakesPerPool new connections the pool of
// connections is let go at the next moment that no request is running, and
// the context with it.
class HttpExchange : public QObject {
    Q_OBJECT
public:
    static constexpr int kHandshakesPerPool = 64;

    // How the log shows an answer's decoded body.
    using AnswerView = std::function<QStringList(const QJsonValue &)>;

    // What came back from one transfer, before it is logged and judged.
    struct Outcome {
        int status = 0;
        QString statusMessage;
        QByteArray body;
        qint64 written = -1;          // bytes written to a file, for a file transfer
        std::optional<Error> failure; // no usable answer
        QByteArray retryAfter;        // the answer's Retry-After header
    };
    // A transfer made off Qt's network stack (a file download) in place of
    // the exchange's own.
    using Transfer = std::function<QCoro::Task<Outcome>()>;

    struct Request {
        QByteArray method = QByteArrayLiteral("GET"); // GET, POST or DELETE
        QUrl url;
        QByteArray authorization; // the Authorization header, none when empty
        QByteArray accept;        // the Accept header, none when empty
        QByteArray contentType = QByteArrayLiteral("application/json"); // none when empty
        QByteArray body;
        std::unique_ptr<QHttpMultiPart> multipart; // streamed in place of `body`
        QStringList shownBody;                     // the log's lines for the body
        AnswerView shownAnswer;                    // HttpLog::bodyLines when empty
        std::optional<Millis> connectTimeout;      // Timings::httpConnectTimeout when none
        std::optional<Millis> receiveTimeout;      // Timings::httpReceiveTimeout when none
        bool logged = true;
        // A successful answer is handed back undecoded (ApiResponse::raw):
        // the caller decodes a large one where it does not hold up the
        // event loop.
        bool rawAnswer = false;
        std::shared_ptr<CancelToken> cancel;
    };

    explicit HttpExchange(const Config &config = Config::instance(), QObject *parent = nullptr);
    ~HttpExchange() override;

    // Why the configured extra CA cannot be used, if so; requests then rely on
    // the system's roots alone.
    const std::optional<QString> &caProblem() const { return m_caProblem; }
    // The configured extra CA as PEM when it may vouch for `url`, else empty.
    QByteArray extraCaPemFor(const QUrl &url) const;

    // Sends `request` (or runs `transfer` in its place) and decodes the answer.
    QCoro::Task<ApiResponse> send(Request request, Transfer transfer = {});

private:
    QCoro::Task<Outcome> await(QNetworkReply *reply, Millis connectTimeout, Millis receiveTimeout,
                               const std::shared_ptr<CancelToken> &cancel) const;
    // A request on the pool ended: lets the pool go when it is due and idle.
    void ended();

    QNetworkAccessManager *m_nam;
    QUrl m_apiUrl;
    Timings m_timings;
    qint64 m_maxAnswerBytes;
    QList<QSslCertificate> m_extraCas;
    QByteArray m_extraCaPem;
    std::optional<QString> m_caProblem;
    // Requests on the pool under way, and new connections since it was made.
    int m_running = 0;
    int m_handshakes = 0;
};

} // namespace dovrek
