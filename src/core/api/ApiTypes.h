#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonValue>
#include <QString>

#include <functional>
#include <memory>

namespace dovrek {

class BandwidthLimit;
class CancelToken;

// A successful answer of the backend: status 200-299 and the decoded body
// (object or array for JSON, the text otherwise, null when empty), or, for a
// request that asked for it undecoded, its bytes in `raw` and no body.
struct ApiResponse {
    int status = 0;
    QJsonValue body;
    QByteArray raw;
};

// One field of a multipart/form-data upload: a text field, or a file streamed
// from disk when `filePath` is set.
struct MultipartPart {
    QString name;
    QString value;
    QString filePath;
    QString fileName;    // sent file name; the file's own name when empty
    QString contentType; // of a file; "application/octet-stream" when empty

    static MultipartPart text(const QString &name, const QString &value);
    static MultipartPart file(const QString &name, const QString &filePath,
                              const QString &fileName = {}, const QString &contentType = {});
    bool isFile() const { return !filePath.isEmpty(); }
};

// What a resumable download keeps between its tries: the validator of the
// server's last whole answer (a strong ETag, else its Last-Modified) and the
// file's size. A try resumes only with a validator, sent as If-Range, so a
// file that changed meanwhile comes whole instead of being spliced.
struct DownloadResume {
    QByteArray validator;
    qint64 total = -1;
};

struct DownloadOptions {
    // Bytes received so far and the total, -1 when the server did not say.
    std::function<void(qint64 received, qint64 total)> onProgress;
    // Every chunk as it arrives, in order (e.g. to hash while downloading).
    // Called on the download's own writer thread, not the caller's: it must
    // only touch what nothing else uses until the download has ended.
    std::function<void(QByteArrayView chunk)> onData;
    // Cancelling (from any thread) aborts the download with an error of kind
    // Cancelled.
    std::shared_ptr<CancelToken> cancel;
    // The most this download and the others given the same limit receive
    // together; none for no limit.
    std::shared_ptr<BandwidthLimit> bandwidth;
    // A download that fails (not cancelled) keeps what it received, and the
    // next download to the same file with the same `resumeState` asks only
    // for the rest (HTTP Range with If-Range); `onData` is first given the
    // bytes already on disk (on the writer thread). Without a validator from
    // the earlier answer the download starts over. When the server sends the
    // whole file instead, or a part of another file (Content-Range's start or
    // total differs), `onRestart` comes before the first byte of the new
    // file, on the writer thread or the caller's.
    bool resume = false;
    std::shared_ptr<DownloadResume> resumeState;
    std::function<void()> onRestart;
    // The validator and announced size of a whole-file answer, on the
    // caller's thread, as soon as its headers are in (to record the download
    // before its bytes arrive).
    std::function<void(QByteArray validator, qint64 total)> onValidator;
};

// JSON body codec of the backend.
QJsonValue decodeBody(const QByteArray &bytes);
QByteArray encodeBody(const QJsonValue &value);

} // namespace dovrek
