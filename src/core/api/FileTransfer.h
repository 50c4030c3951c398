#pragma once

#include "core/config/Config.h"
#include "core/config/Error.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace dovrek {

class BandwidthLimit;
class CancelToken;

// One HTTPS GET of a large file, off the caller's thread.
//
// A transfer thread runs libcurl and copies what arrives into a small pool of
// blocks; a writer thread hashes them (through `onData`) and writes them to the
// file. Receiving, decrypting, hashing and writing thus overlap, and the
// caller's thread only sees progress reports. Memory stays bounded: when the
// writer falls behind, the transfer thread waits and TCP flow control slows the
// server.
//
// Certificates are always verified: the system's CAs plus the extra ones the
// request's `hop` rule gives an address. Redirects are followed here, one at
// a time, over HTTPS only and at most kMaxRedirects of them; each address is
// given its Authorization header and extra CAs by the same rule as the first.
class FileTransfer {
public:
    static constexpr int kMaxRedirects = 5;

    // What one address of a download is given.
    struct Hop {
        QByteArray authorization; // the header's value, empty for none
        QByteArray extraCaPem;    // certificates trusted besides the system's
    };

    struct Request {
        QUrl url;
        // Decides for the first address and for each one a redirect names;
        // called on the transfer thread. None gives every address nothing.
        std::function<Hop(const QUrl &)> hop;
        Millis connectTimeout{0}; // TCP connect and TLS handshake
        Millis receiveTimeout{0}; // the longest silence once connected
        QString filePath;         // appended to by the writer
        // Bytes of the file already on disk: asked for from there on (HTTP
        // Range), only if the file is still the one `ifRange` names (its
        // ETag or Last-Modified). A server that answers with the whole file
        // instead has the file emptied first and `onRestart` called before
        // its first block. A part whose Content-Range does not start at
        // `resumeFrom` or whose total is not `expectedTotal` (when known)
        // fails with `rangeMismatch` set, and nothing is written.
        qint64 resumeFrom = 0;
        QByteArray ifRange;
        qint64 expectedTotal = -1;
        std::function<void()> onRestart;
        // Called on the caller's thread once the headers of a whole-file
        // answer are in, before its first byte is written: its validator
        // (empty when none) and announced size (-1 when unknown).
        std::function<void(QByteArray validator, qint64 total)> onValidator;
        // Called on the writer thread with every block, in order, before it is
        // written; when resuming, first with the bytes already in the file.
        std::function<void(QByteArrayView)> onData;
        // Called on the caller's thread, at most every 100 ms and once at the
        // end of a successful answer. `total` is -1 when the size is unknown.
        // Both count the whole file, resumed bytes included.
        std::function<void(qint64 received, qint64 total)> onProgress;
        // Polled by the transfer thread; may be cancelled from any thread.
        CancelToken *cancel = nullptr;
        // Shared with other transfers: the most they receive together.
        std::shared_ptr<BandwidthLimit> bandwidth;
    };

    struct Result {
        int status = 0;
        QString statusMessage;
        QByteArray errorBody; // the start of a non-2xx answer's body
        qint64 written = 0;   // bytes written to the file
        std::optional<Error> failure;
        // Of a whole-file (200) answer: its validator for a later If-Range (a
        // strong ETag, else Last-Modified; empty when it had neither) and
        // its announced size (-1 when unknown).
        QByteArray validator;
        qint64 total = -1;
        bool rangeMismatch = false;
    };

    // Runs the request to its end. Never throws: a failure is in the result.
    // The file is written only for a 2xx answer (and left for the caller to
    // remove).
    static QCoro::Task<Result> run(Request request);
};

} // namespace dovrek
