#include "FileTransfer.h"

#include "BandwidthLimit.h"
#include "CancelToken.h"
#include "HttpError.h"
#include "HttpLog.h"
#include "core/config/FileFailure.h"

#include <QCoroFuture>
#include <QFile>
#include <QFuture>
#include <QObject>
#include <QPromise>

#include <curl/curl.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace dovrek {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Six blocks of 1 MiB in flight at most: enough for the writer to catch up on
// a burst, small beside an installer.
constexpr qsizetype kBlockBytes = 1024 * 1024;
constexpr int kMaxBlocks = 6;
// libcurl's receive buffer: fewer, larger hand-overs than its 16 KiB default.
constexpr long kCurlBufferBytes = 256 * 1024;
// How soon a cancel or a silent connection is noticed.
constexpr auto kPollInterval = 50ms;
constexpr auto kProgressInterval = 100ms;
// An error page is kept for the error, never a whole download's worth of it.
constexpr qsizetype kMaxErrorBody = 64 * 1024;

void initCurl() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Block {
    std::unique_ptr<char[]> data{new char[kBlockBytes]};
    qsizetype size = 0;
};

// Hands filled blocks from the transfer thread to the writer thread, in order,
// with at most kMaxBlocks allocated.
class BlockPipe {
public:
    // Transfer side: the block being filled.
    Block &current() {
        if (!m_current)
            m_current = std::make_unique<Block>();
        return *m_current;
    }

    // Transfer side: hands the current block over and waits for room. False
    // when the pipe was stopped (the writer failed or the transfer ends);
    // `keepWaiting` is asked every poll interval while the writer is behind.
    template <typename F> bool push(F keepWaiting) {
        std::unique_lock lock(m_mutex);
        m_full.push_back(std::move(m_current));
        m_changed.notify_all();
        while (!m_stopped && m_free.empty() && m_allocated >= kMaxBlocks) {
            m_changed.wait_for(lock, kPollInterval);
            if (!keepWaiting())
                return false;
        }
        if (m_stopped)
            return false;
        if (!m_free.empty()) {
            m_current = std::move(m_free.back());
            m_free.pop_back();
            m_current->size = 0;
        } else {
            ++m_allocated;
        }
        return true;
    }

    // Transfer side: hands over the last, partly filled block; no more follow.
    void close() {
        std::lock_guard lock(m_mutex);
        if (m_current && m_current->size > 0)
            m_full.push_back(std::move(m_current));
        m_closed = true;
        m_changed.notify_all();
    }

    // Either side: both stop waiting; blocks not yet written are dropped.
    void stop() {
        std::lock_guard lock(m_mutex);
        m_stopped = true;
        m_changed.notify_all();
    }

    // Writer side: the next block, or null once the pipe is closed and empty
    // or stopped.
    std::unique_ptr<Block> pop() {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_stopped || !m_full.empty() || m_closed; });
        if (m_stopped || m_full.empty())
            return nullptr;
        std::unique_ptr<Block> block = std::move(m_full.front());
        m_full.pop_front();
        return block;
    }

    // Writer side: gives a written block back for reuse.
    void recycle(std::unique_ptr<Block> block) {
        std::lock_guard lock(m_mutex);
        m_free.push_back(std::move(block));
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::unique_ptr<Block>> m_full;
    std::vector<std::unique_ptr<Block>> m_free;
    std::unique_ptr<Block> m_current;
    int m_allocated = 1; // the current block
    bool m_closed = false;
    bool m_stopped = false;
};

#ifndef Q_OS_WIN
// Adds the configured CAs to the store libcurl built from the system's.
CURLcode addExtraCas(CURL *, void *sslContext, void *pem) {
    const QByteArray &certificates = *static_cast<const QByteArray *>(pem);
    X509_STORE *store = SSL_CTX_get_cert_store(static_cast<SSL_CTX *>(sslContext));
    BIO *bio = BIO_new_mem_buf(certificates.constData(), int(certificates.size()));
    int added = 0;
    while (X509 *certificate = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) {
        if (X509_STORE_add_cert(store, certificate) == 1)
            ++added;
        X509_free(certificate);
    }
    BIO_free(bio);
    ERR_clear_error(); // the end of the PEM data is reported as an error
    return added > 0 ? CURLE_OK : CURLE_SSL_CACERT_BADFILE;
}
#endif

// Everything one transfer shares between its threads. The caller's thread
// only starts it, receives posted progress, and waits for the result.
class Transfer {
public:
    Transfer(FileTransfer::Request request, QObject *context)
        : m_request(std::move(request))
        , m_context(context) {}

    ~Transfer() {
        // Ends a transfer still running (its caller went away) and waits, so
        // no thread outlives what it uses.
        m_abandoned = true;
        m_pipe.stop();
        if (m_thread.joinable())
            m_thread.join();
    }

    QFuture<FileTransfer::Result> start() {
        m_promise.start();
        QFuture<FileTransfer::Result> future = m_promise.future();
        m_thread = std::thread([this] { run(); });
        return future;
    }

private:
    enum class Stop { None, Cancelled, Silent, Abandoned };

    bool stopRequested() {
        if (m_abandoned)
            m_stop = Stop::Abandoned;
        else if (m_request.cancel && m_request.cancel->isCancelled())
            m_stop = Stop::Cancelled;
        return m_stop != Stop::None;
    }

    void run() {
        initCurl();
        std::thread writer([this] { write(); });
        FileTransfer::Result result = transfer();
        m_pipe.close();
        writer.join();
        result.written = m_written;
        if (!m_writeError.isEmpty() && !result.failure)
            result.failure = Error(Error::Kind::File, m_writeError);
        if (!result.failure && m_request.onProgress && m_status >= 200 && m_status < 300)
            postProgress();
        m_promise.addResult(std::move(result));
        m_promise.finish();
    }

    // The writer thread: hashes and writes every block in order.
    void write() {
        QFile file(m_request.filePath);
        // Appends to the file the caller made (empty, or the part to resume).
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
            failWrite(file, FileFailure::lastSystemError());
            return;
        }
        // The part kept from an earlier try is hashed here, while the request
        // goes out, rather than on the caller's thread.
        if (m_request.resumeFrom > 0 && m_request.onData && !replayKept())
            return;
        bool first = true;
        while (std::unique_ptr<Block> block = m_pipe.pop()) {
            if (std::exchange(first, false) && m_request.resumeFrom > 0 && !m_resumed) {
                // The server sent the whole file: start it over.
                if (!file.resize(0)) {
                    failWrite(file, FileFailure::lastSystemError());
                    return;
                }
                if (m_request.onRestart)
                    m_request.onRestart();
            }
            const QByteArrayView bytes(block->data.get(), block->size);
            if (m_request.onData)
                m_request.onData(bytes);
            if (!FileFailure::writeAll(file, bytes)) {
                failWrite(file, FileFailure::lastSystemError());
                return;
            }
            m_written += bytes.size();
            m_pipe.recycle(std::move(block));
        }
        if (!file.flush())
            failWrite(file, FileFailure::lastSystemError());
    }

    bool replayKept() {
        QFile file(m_request.filePath);
        if (!file.open(QIODevice::ReadOnly)) {
            failWrite(file, FileFailure::lastSystemError());
            return false;
        }
        QByteArray chunk(kBlockBytes, Qt::Uninitialized);
        qint64 left = m_request.resumeFrom;
        while (left > 0 && !m_abandoned) {
            const qint64 n = file.read(chunk.data(), std::min<qint64>(left, chunk.size()));
            if (n <= 0) {
                failWrite(file, FileFailure::lastSystemError());
                return false;
            }
            m_request.onData(QByteArrayView(chunk.constData(), n));
            left -= n;
        }
        return true;
    }

    void failWrite(const QFile &file, int systemError) {
        const qint64 size = m_fileSize;
        const qint64 onDisk = m_written + (m_resumed ? m_request.resumeFrom : 0);
        const Error error =
            FileFailure::error(QStringLiteral("Cannot write %1").arg(file.fileName()),
                               file.fileName(), systemError, size >= 0 ? size - onDisk : -1);
        {
            std::lock_guard lock(m_writerMutex);
            m_writeError = error.message();
        }
        m_pipe.stop();
    }

    bool writeFailed() {
        std::lock_guard lock(m_writerMutex);
        return !m_writeError.isEmpty();
    }

    static size_t onHeader(char *data, size_t size, size_t count, void *self) {
        static_cast<Transfer *>(self)->header(QByteArrayView(data, qsizetype(size * count)));
        return size * count;
    }

    static size_t onBody(char *data, size_t size, size_t count, void *self) {
        return static_cast<Transfer *>(self)->body(data, size * count);
    }

    static std::optional<QByteArray> headerValue(QByteArrayView line, QByteArrayView name) {
        if (line.size() <= name.size() || line.at(name.size()) != ':' ||
            line.first(name.size()).compare(name, Qt::CaseInsensitive) != 0)
            return std::nullopt;
        return line.sliced(name.size() + 1).trimmed().toByteArray();
    }

    void header(QByteArrayView line) {
        m_lastActivity = Clock::now();
        if (m_status == 206 && !line.startsWith("HTTP/")) {
            // The rest of the file must start where the file on disk ends, and
            // belong to a file of the size the first answer announced.
            if (const auto value = headerValue(line, "content-range")) {
                const QByteArray expected =
                    "bytes " + QByteArray::number(m_request.resumeFrom) + '-';
                const qsizetype slash = value->lastIndexOf('/');
                bool known = false;
                const qint64 total = slash < 0 ? -1 : value->mid(slash + 1).toLongLong(&known);
                m_badRange =
                    !value->startsWith(expected) ||
                    (known && m_request.expectedTotal >= 0 && total != m_request.expectedTotal);
                m_fileSize = known ? total : -1;
            }
            return;
        }
        if (m_status >= 200 && m_status < 300) {
            // A weak ETag cannot ask for a part (RFC 9110, If-Range).
            if (const auto etag = headerValue(line, "etag"); etag && !etag->startsWith("W/"))
                m_etag = *etag;
            else if (const auto modified = headerValue(line, "last-modified"))
                m_lastModified = *modified;
            else if (const auto length = headerValue(line, "content-length"))
                m_fileSize = m_announced = length->toLongLong();
            // The blank line after a whole file's headers: what names it is
            // known before its first byte.
            if (m_status != 206 && line.trimmed().isEmpty() && m_request.onValidator)
                QMetaObject::invokeMethod(
                    m_context,
                    [report = m_request.onValidator,
                     validator = !m_etag.isEmpty() ? m_etag : m_lastModified,
                     total = m_announced] { report(validator, total); },
                    Qt::QueuedConnection);
        }
        // Each answer (a redirect's, then the final one) starts with its
        // status line: "HTTP/1.1 404 Not Found".
        if (!line.startsWith("HTTP/"))
            return;
        const QByteArray statusLine = line.trimmed().toByteArray();
        const qsizetype code = statusLine.indexOf(' ') + 1;
        const qsizetype reason = statusLine.indexOf(' ', code);
        m_status = statusLine.mid(code, reason < 0 ? -1 : reason - code).toInt();
        m_statusMessage = reason < 0 ? QString() : QString::fromLatin1(statusLine.mid(reason + 1));
        m_errorBody.clear();
        m_received = 0;
        m_total = -1;
        m_resumed = m_status == 206;
        m_badRange = false;
        m_etag.clear();
        m_lastModified.clear();
        m_announced = -1;
        m_fileSize = -1;
    }

    size_t body(const char *data, size_t length) {
        m_lastActivity = Clock::now();
        if (m_badRange)
            return 0; // ends the transfer; reported by transfer()
        if (m_status < 200 || m_status >= 300) {
            m_errorBody.append(data, qsizetype(std::min<size_t>(
                                         length, size_t(kMaxErrorBody - m_errorBody.size()))));
            return length;
        }
        size_t done = 0;
        while (done < length) {
            Block &block = m_pipe.current();
            const size_t room = size_t(kBlockBytes - block.size);
            const size_t take = std::min(room, length - done);
            std::memcpy(block.data.get() + block.size, data + done, take);
            block.size += qsizetype(take);
            done += take;
            if (block.size == kBlockBytes && !m_pipe.push([this] { return !stopRequested(); }))
                return 0; // ends the transfer with CURLE_WRITE_ERROR
        }
        if (m_request.bandwidth)
            waitForBandwidth(qint64(length));
        m_lastActivity = Clock::now();
        m_received += qint64(length);
        curl_off_t announced = -1;
        curl_easy_getinfo(m_curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
        m_total = announced >= 0 ? qint64(announced) : -1;
        if (m_resumed && m_total >= 0)
            m_total += m_request.resumeFrom;
        if (m_request.onProgress && Clock::now() - m_lastProgress >= kProgressInterval) {
            m_lastProgress = Clock::now();
            postProgress();
        }
        return length;
    }

    // Holds the transfer back as long as the shared limit says; a stop ends
    // the wait at once.
    void waitForBandwidth(qint64 bytes) {
        const Clock::time_point until = m_request.bandwidth->book(bytes);
        for (Clock::time_point now = Clock::now(); now < until && !stopRequested();
             now = Clock::now())
            std::this_thread::sleep_for(std::min<Clock::duration>(until - now, kPollInterval));
    }

    void postProgress() {
        const qint64 received = m_received + (m_resumed ? m_request.resumeFrom : 0);
        const qint64 total = m_total;
        QMetaObject::invokeMethod(
            m_context,
            [report = m_request.onProgress, received, total] { report(received, total); },
            Qt::QueuedConnection);
    }

    // Follows the redirects one at a time: what each address is given is
    // decided for that address alone.
    FileTransfer::Result transfer() {
        QUrl url = m_request.url;
        for (int redirects = 0;; ++redirects) {
            m_hop = m_request.hop ? m_request.hop(url) : FileTransfer::Hop{};
            QUrl next;
            FileTransfer::Result result = transferFrom(url, &next);
            if (result.failure || next.isEmpty())
                return result;
            if (next.scheme() != QLatin1String("https") || next.host().isEmpty()) {
                result.failure = Error(Error::Kind::Connection,
                                       QStringLiteral("%1 redirected the download to an address "
                                                      "that is not HTTPS (%2); not followed")
                                           .arg(url.host(), HttpLog::shownUrl(next)));
                return result;
            }
            if (redirects >= FileTransfer::kMaxRedirects) {
                result.failure = Error(
                    Error::Kind::Connection,
                    QStringLiteral("Download from %1 failed: more than %2 redirects")
                        .arg(m_request.url.host(), QString::number(FileTransfer::kMaxRedirects)));
                return result;
            }
            url = next;
        }
    }

    // One request to `url`; a redirect's target goes to `redirect`.
    FileTransfer::Result transferFrom(const QUrl &url, QUrl *redirect) {
        FileTransfer::Result result;
        char detail[CURL_ERROR_SIZE] = {};
        CURL *curl = curl_easy_init();
        CURLM *multi = curl_multi_init();
        curl_slist *headers = nullptr;
        if (!curl || !multi) {
            result.failure =
                Error(Error::Kind::Connection, QStringLiteral("Cannot start a download"));
            curl_multi_cleanup(multi);
            curl_easy_cleanup(curl);
            return result;
        }
        m_curl = curl;
        const QByteArray encodedUrl = url.toEncoded();
        curl_easy_setopt(curl, CURLOPT_URL, encodedUrl.constData());
        // A plain Range header rather than libcurl's resume, which fails a
        // server that answers with the whole file; that answer is taken.
        const QByteArray range = QByteArray::number(m_request.resumeFrom) + '-';
        if (m_request.resumeFrom > 0) {
            curl_easy_setopt(curl, CURLOPT_RANGE, range.constData());
            // The rest only if the file is still the one begun; otherwise the
            // server sends it whole.
            if (!m_request.ifRange.isEmpty())
                headers =
                    curl_slist_append(headers, ("If-Range: " + m_request.ifRange).constData());
        }
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
        // Like the rest of the client's traffic: straight to the host, no
        // proxy picked up from the environment.
        curl_easy_setopt(curl, CURLOPT_PROXY, "");
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
#ifdef Q_OS_WIN
        curl_easy_setopt(curl, CURLOPT_SSL_OPTIONS, long(CURLSSLOPT_NATIVE_CA));
#endif
        if (!m_hop.extraCaPem.isEmpty()) {
#ifdef Q_OS_WIN
            // Schannel has no OpenSSL context to add to: it checks the server
            // against these certificates instead of the system's store.
            curl_blob cas{const_cast<char *>(m_hop.extraCaPem.constData()),
                          size_t(m_hop.extraCaPem.size()), CURL_BLOB_COPY};
            curl_easy_setopt(curl, CURLOPT_CAINFO_BLOB, &cas);
#else
            curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, addExtraCas);
            curl_easy_setopt(curl, CURLOPT_SSL_CTX_DATA, &m_hop.extraCaPem);
#endif
        }
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(m_request.connectTimeout.count()));
        curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, kCurlBufferBytes);
        curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, detail);
        curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, onHeader);
        curl_easy_setopt(curl, CURLOPT_HEADERDATA, this);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onBody);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);
        if (!m_hop.authorization.isEmpty()) {
            const QByteArray header = "Authorization: " + m_hop.authorization;
            headers = curl_slist_append(headers, header.constData());
        }
        if (headers)
            curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);

        curl_multi_add_handle(multi, curl);
        bool connected = false;
        CURLcode code = CURLE_OK;
        m_lastActivity = Clock::now();
        for (;;) {
            int running = 0;
            curl_multi_perform(multi, &running);
            if (running == 0) {
                int queued = 0;
                if (CURLMsg *message = curl_multi_info_read(multi, &queued))
                    code = message->data.result;
                break;
            }
            if (stopRequested() || writeFailed())
                break;
            if (!connected) {
                curl_off_t handshake = 0;
                curl_easy_getinfo(curl, CURLINFO_APPCONNECT_TIME_T, &handshake);
                if (handshake > 0) {
                    connected = true;
                    m_lastActivity = Clock::now();
                }
            } else if (Clock::now() - m_lastActivity > m_request.receiveTimeout) {
                m_stop = Stop::Silent;
                break;
            }
            curl_multi_poll(multi, nullptr, 0, int(kPollInterval.count()), nullptr);
        }

        result.status = m_status;
        result.statusMessage = m_statusMessage;
        result.errorBody = m_errorBody;
        if (m_status >= 200 && m_status < 300 && m_status != 206) {
            result.validator = !m_etag.isEmpty() ? m_etag : m_lastModified;
            curl_off_t announced = -1;
            curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
            result.total = announced >= 0 ? qint64(announced) : -1;
        }
        result.rangeMismatch = m_badRange;
        const QString host = url.host();
        if (m_badRange) {
            result.failure = Error(Error::Kind::Connection,
                                   QStringLiteral("Download from %1 failed: the server resumed it "
                                                  "at another place or of another file than asked")
                                       .arg(host));
        } else if (m_stop == Stop::Cancelled || m_stop == Stop::Abandoned) {
            result.failure = Error(Error::Kind::Cancelled, QStringLiteral("Download cancelled"));
        } else if (m_stop == Stop::Silent || (code == CURLE_OPERATION_TIMEDOUT && connected)) {
            result.failure = receiveTimeoutError(host, m_request.receiveTimeout);
        } else if (writeFailed()) {
            // Reported by run() with the writer's own message.
        } else if (code == CURLE_OPERATION_TIMEDOUT) {
            result.failure = connectTimeoutError(host, m_request.connectTimeout);
        } else if (code != CURLE_OK) {
            const QString why = QString::fromUtf8(detail[0] ? detail : curl_easy_strerror(code));
            result.failure = Error(Error::Kind::Connection,
                                   QStringLiteral("Download from %1 failed: %2").arg(host, why));
        } else if (m_status >= 300 && m_status < 400) {
            char *location = nullptr;
            curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &location);
            if (location)
                *redirect = QUrl::fromEncoded(QByteArray(location), QUrl::StrictMode);
        }

        curl_multi_remove_handle(multi, curl);
        curl_slist_free_all(headers);
        curl_easy_cleanup(curl);
        curl_multi_cleanup(multi);
        m_curl = nullptr;
        return result;
    }

    FileTransfer::Request m_request;
    QObject *m_context;
    QPromise<FileTransfer::Result> m_promise;
    std::thread m_thread;
    std::atomic<bool> m_abandoned = false;
    BlockPipe m_pipe;

    // The transfer thread's own state.
    CURL *m_curl = nullptr;
    FileTransfer::Hop m_hop; // what the address being asked is given
    Stop m_stop = Stop::None;
    int m_status = 0;
    QString m_statusMessage;
    QByteArray m_errorBody;
    qint64 m_received = 0;
    qint64 m_total = -1;
    // The answer is 206: the rest of the file after resumeFrom. Set before
    // the first block reaches the writer.
    std::atomic<bool> m_resumed = false;
    bool m_badRange = false;
    QByteArray m_etag;
    QByteArray m_lastModified;
    qint64 m_announced = -1; // Content-Length of the answer, -1 when not given
    Clock::time_point m_lastActivity;
    Clock::time_point m_lastProgress;

    // The writer thread's own state; read by the others once it has ended,
    // except the error, which the transfer thread polls.
    qint64 m_written = 0;
    // The whole file's size once announced, for the writer's error.
    std::atomic<qint64> m_fileSize = -1;
    std::mutex m_writerMutex;
    QString m_writeError;
};

} // namespace

QCoro::Task<FileTransfer::Result> FileTransfer::run(Request request) {
    // Receives the posted progress reports on this thread; outlives the
    // transfer's threads, which `transfer` joins when it goes.
    QObject context;
    auto transfer = std::make_unique<Transfer>(std::move(request), &context);
    QFuture<Result> future = transfer->start();
    co_await future;
    Result result = future.result();
    co_return result;
}

} // namespace dovrek
