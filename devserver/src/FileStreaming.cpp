/*
 * Turns a path into a streamed response. serve() opens the file, settles the byte range, sets the
 * headers and registers a content provider; the library calls that provider after the handler has
 * returned, once for each piece. The open file is shared with the provider and closes when the
 * last reference goes. The library cuts bodies by the request's own range list, so the code here
 * corrects or clears that list before answering.
 */
#include "FileStreaming.h"

#include "HttpUtil.h"

#include <QFile>
#include <QUrl>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <chrono>
#include <thread>

namespace dovrek::devserver {

namespace {

constexpr size_t kChunk = 256 * 1024;
// Small pieces keep a paced download even; at the larger size a slow rate would mean long silences
// between bursts.
constexpr size_t kPacedChunk = 16 * 1024;

// Held through a shared_ptr, so the descriptor is closed once, also when the client leaves
// halfway. The buffer is kept between calls to save an allocation for each piece.
struct OpenFile {
    int fd = -1;
    std::vector<char> buffer;
    ~OpenFile() {
        if (fd >= 0)
            ::close(fd);
    }
};

// RFC 6266 form: a plain ASCII fallback and the exact name in UTF-8.
std::string contentDisposition(const QString &name) {
    QString ascii;
    for (const QChar c : name)
        ascii += (c.unicode() >= 0x20 && c.unicode() < 0x7f && c != QLatin1Char('"') &&
                  c != QLatin1Char('\\'))
                     ? c
                     : QLatin1Char('_');
    // Both values go in with one arg() call. With two calls, a percent code such as %22 in the
    // encoded name could be taken for a place marker.
    return QStringLiteral("attachment; filename=\"%1\"; filename*=UTF-8''%2")
        .arg(ascii, QString::fromLatin1(QUrl::toPercentEncoding(name)))
        .toStdString();
}

} // namespace

void FileStreaming::dropRanges(const httplib::Request &req) {
    // The request object is the server's own, handed to handlers as const.
    const_cast<httplib::Request &>(req).ranges.clear();
}

void FileStreaming::serve(const httplib::Request &req, httplib::Response &res, const QString &path,
                          const Headers &headers) {
    auto file = std::make_shared<OpenFile>();
    // Size, ETag and content all come from this one descriptor, so they belong together even if
    // the path is replaced during the download. Folders open as well, hence the regular-file test.
    file->fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (file->fd < 0 || ::fstat(file->fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        dropRanges(req);
        http::sendError(res, 404, QStringLiteral("No such file"));
        return;
    }
    const auto size = static_cast<ssize_t>(info.st_size);
    // Names this version of the file: a download resumed with If-Range gets
    // the rest only while the file is unchanged, else the whole file.
    const std::string etag =
        "\"" + std::to_string(info.st_ino) + '-' + std::to_string(info.st_size) + '-' +
        std::to_string(info.st_mtim.tv_sec) + '.' + std::to_string(info.st_mtim.tv_nsec) + "\"";

    auto &ranges = const_cast<httplib::Request &>(req).ranges;
    if (ranges.size() > 1 ||
        (req.has_header("If-Range") && req.get_header_value("If-Range") != etag))
        ranges.clear();
    // The library marks a missing end with -1. For a file of 1000 bytes, "bytes=-200" arrives as
    // (-1, 200) and becomes 800 to 999, "bytes=900-" becomes 900 to 999, and a start of 1000 gets
    // 416. A suffix longer than the file starts at 0. The values are changed in place because the
    // library reads them when it sends.
    if (ranges.size() == 1) {
        auto &[first, last] = ranges.front();
        if (first == -1 && last != -1) { // the last N bytes
            first = std::max<ssize_t>(0, size - last);
            last = size - 1;
        } else if (last == -1 || last >= size) {
            last = size - 1;
        }
        if (first < 0 || first >= size || first > last) {
            ranges.clear();
            res.set_header("Content-Range", "bytes */" + std::to_string(size));
            http::sendError(res, 416, QStringLiteral("The requested range is outside the file"));
            return;
        }
    }

    res.set_header("Accept-Ranges", "bytes");
    res.set_header("ETag", etag);
    res.set_header("Cache-Control", headers.cacheControl.toStdString());
    res.set_header("X-Content-Type-Options", "nosniff");
    if (!headers.downloadName.isEmpty())
        res.set_header("Content-Disposition", contentDisposition(headers.downloadName));
    // No provider is needed without bytes to send. A range request for an empty file has already
    // been answered with 416, since no start lies below 0.
    if (size == 0) {
        ranges.clear();
        res.set_content("", headers.contentType.toStdString());
        return;
    }
    const qint64 pace = headers.bytesPerSecond;
    res.set_content_provider(size_t(size), headers.contentType.toStdString(),
                             [file, pace](size_t offset, size_t length, httplib::DataSink &sink) {
                                 // A paced body goes out in small chunks, one
                                 // every pause.
                                 const size_t chunk = pace > 0 ? kPacedChunk : kChunk;
                                 if (file->buffer.size() < chunk)
                                     file->buffer.resize(chunk);
                                 // The pause follows from chunk size and rate: 16,384 bytes at
                                 // 65,536 per second wait 250,000 microseconds. It comes before
                                 // every piece, the first included, and occupies the worker thread
                                 // serving this connection.
                                 if (pace > 0)
                                     std::this_thread::sleep_for(std::chrono::microseconds(
                                         qint64(chunk) * 1'000'000 / pace));
                                 const size_t want = std::min(length, chunk);
                                 // pread takes the offset from the library, so ranges need no
                                 // seek. A short read is fine: the next call continues where the
                                 // sent bytes ended.
                                 const ssize_t got =
                                     ::pread(file->fd, file->buffer.data(), want, off_t(offset));
                                 if (got <= 0)
                                     return false; // the file shrank or failed: end the connection
                                 return sink.write(file->buffer.data(), size_t(got));
                             });
}

// Goes by the ending alone, in any letter case: "Photo.JPG" gives image/jpeg. The content is not
// looked at.
QString FileStreaming::contentTypeFor(const QString &fileName) {
    const QString lower = fileName.toLower();
    if (lower.endsWith(QLatin1String(".png")))
        return QStringLiteral("image/png");
    if (lower.endsWith(QLatin1String(".jpg")) || lower.endsWith(QLatin1String(".jpeg")))
        return QStringLiteral("image/jpeg");
    return QStringLiteral("application/octet-stream");
}

} // namespace dovrek::devserver
