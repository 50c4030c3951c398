#pragma once

#include "ApiTypes.h"
#include "HttpError.h"
#include "HttpExchange.h"
#include "core/config/Config.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QUrlQuery>

#include <functional>
#include <optional>

namespace dovrek {

class CancelToken;
class SecureStorage;

// The one client of the backend in a process. Talks JSON over HTTPS to the
// backend's origin (Config::apiUrl) through an HttpExchange, which connects,
// trusts, times, logs and bounds every request; on top of it this client adds
// the stored access token to every request and renews the tokens once when a
// request is refused with 401, then sends it again.
//
// The access token is read from the secure store once and then kept in this
// process's memory (never on disk): each read of the platform's store costs
// a round trip to its daemon and memory that its library keeps, which a poll
// every few seconds would pay all day. The store is read again when its
// change stamp says that any process wrote or cleared the tokens (a sign-in,
// a renewal, a sign-out) and after a 401.
//
// Failures are thrown as dovrek::Error: those of HttpExchange, kind File for
// local files, kind Cancelled for a cancelled download.
//
// Timeouts: Timings::httpConnectTimeout bounds the time until the request has
// been handed to a connected, encrypted socket (TCP connect and TLS handshake);
// Timings::httpReceiveTimeout is an inactivity timeout afterwards (no byte
// sent or received for that long). The token renewal uses
// Timings::refreshTimeout for both.
//
// The client must outlive the requests it runs.
class ApiClient : public QObject {
    Q_OBJECT
public:
    explicit ApiClient(SecureStorage *storage, const Config &config = Config::instance(),
                       QObject *parent = nullptr);
    ~ApiClient() override;

    // `path` is relative to the backend origin ("/apps/x"); characters that
    // would end the path ('?', '#', spaces) are escaped, so a query must be
    // passed as `query`, whose names and values are sent fully percent-encoded.
    // Firing `cancel` aborts the request; it then fails with kind Cancelled.
    QCoro::Task<ApiResponse> get(const QString &path, const QUrlQuery &query = {},
                                 std::shared_ptr<CancelToken> cancel = {});
    // get() whose successful answer comes undecoded, in ApiResponse::raw.
    QCoro::Task<ApiResponse> getRaw(const QString &path, const QUrlQuery &query = {});
    // Sends `body` as JSON; a null or undefined body sends no body.
    QCoro::Task<ApiResponse> post(const QString &path, const QJsonValue &body = QJsonValue());
    QCoro::Task<ApiResponse> del(const QString &path);
    // A multipart/form-data POST; file parts are streamed from disk.
    QCoro::Task<ApiResponse> postMultipart(const QString &path, const QList<MultipartPart> &parts);
    // Streams an https:// URL into `filePath` (through `filePath` + ".part",
    // renamed at the end). A failed or cancelled download leaves neither file
    // behind (a failed one keeps its ".part" with DownloadOptions::resume)
    // and leaves an existing `filePath` untouched. The transfer runs on
    // threads of its own (FileTransfer); progress is reported on the caller's
    // thread.
    QCoro::Task<void> download(const QUrl &url, const QString &filePath,
                               DownloadOptions options = {});

    // Renews the tokens with the stored refresh token, holding the session
    // lock (SessionLock); true when new tokens were stored. Requests refused
    // with 401 do not call it directly: they share one renewal (see
    // renewAfterRefusal). A refusal (401/403) empties the secure store, when
    // it still holds the refused token, and reports an auth failure; other
    // failures keep the tokens. New tokens are saved only while the session
    // generation is the one the renewal started with (no sign-out or
    // sign-in came between). False without the lock.
    QCoro::Task<bool> tryRefresh();
    // Called when the tokens cannot be renewed and the user must sign in again.
    void setOnAuthFailure(std::function<void()> callback);

    // The URL of a backend path, as get() would request it.
    QUrl endpoint(const QString &path, const QUrlQuery &query = {}) const;
    // Percent-encodes one path segment ('/' included), for ids and slugs.
    static QString pathSegment(const QString &value);

private:
    struct Request;
    class FileSink;

    class Renewal;

    QCoro::Task<ApiResponse> send(Request request);
    // `sentToken` receives the access token the request carried ("" for none).
    QCoro::Task<ApiResponse> attempt(const Request &request, QString *sentToken = nullptr);
    // After a 401 for `refusedToken`: true when the request may be sent again
    // with the stored token. One renewal runs at a time in this process;
    // requests refused meanwhile wait for its outcome. Across processes (the
    // main window and chat windows share the stored tokens) the session lock
    // keeps renewals, sign-in and sign-out apart, and the store is read again
    // first: when its access token is no longer the refused one, someone
    // else has renewed already and the refresh token, which a strict backend
    // takes only once, is not spent again. Without the lock (its holder is
    // alive and kept it all the wait) nothing is spent.
    QCoro::Task<bool> renewAfterRefusal(QString refusedToken);
    QCoro::Task<bool> renewShared(QString refusedToken);
    // tryRefresh() with the session lock held.
    QCoro::Task<bool> refreshLocked();
    QCoro::Task<HttpExchange::Outcome> transferToFile(const Request &request,
                                                      QByteArray authorization);
    void reportAuthFailure() const;
    // The access token to send: the one kept while the store's change stamp
    // is the one it was read under, else the store's, then kept.
    QCoro::Task<std::optional<QString>> accessToken();
    // The store's access token, read now, and kept.
    QCoro::Task<std::optional<QString>> readAccessToken();

    SecureStorage *m_storage;
    HttpExchange *m_http;
    QUrl m_apiUrl;
    Timings m_timings;
    // Why no request can be sent (bad backend address or CA file), if so.
    std::optional<QString> m_setupError;
    std::function<void()> m_onAuthFailure;
    // The renewal under way in this process, if any.
    std::shared_ptr<Renewal> m_renewal;
    // The access token as last read (none: the store held none), with the
    // change stamp taken before that read.
    struct KeptToken {
        QByteArray stamp;
        std::optional<QString> token;
    };
    std::optional<KeptToken> m_accessToken;
};

} // namespace dovrek
