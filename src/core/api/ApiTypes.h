#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonValue>
#include <QString>

#include <functional>
#include <memory>

namespace dovrek {

class CancelToken;

// A successful answer of the backend: status 200-299 and the decoded body
// (object or array for JSON, the text otherwise, null when empty).
struct ApiResponse {
    int status = 0;
    QJsonValue body;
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
    // A download that fails (not cancelled) keeps what it received, and the
    // next download to the same file asks only for the rest (HTTP Range);
    // `onData` is first given the bytes already on disk. When the server
    // sends the whole file instead, `onRestart` comes (on the writer thread)
    // before its first byte.
    bool resume = false;
    std::function<void()> onRestart;
};

// JSON body codec of the backend.
QJsonValue decodeBody(const QByteArray &bytes);
QByteArray encodeBody(const QJsonValue &value);

} // namespace dovrek
