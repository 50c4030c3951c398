#pragma once

#include <QString>
#include <httplib.h>

namespace dovrek::devserver {

// Serves a file from disk in chunks, with Content-Length and byte ranges, so
// no file is ever held in memory whole.
class FileStreaming {
public:
    struct Headers {
        QString contentType = QStringLiteral("application/octet-stream");
        QString cacheControl = QStringLiteral("no-store");
        QString downloadName;      // non-empty: Content-Disposition attachment with this name
        qint64 bytesPerSecond = 0; // pace of the body; 0: as fast as it goes
    };

    // Answers 404 (JSON) when the file is missing, 416 when the requested
    // range lies outside it. A request for several ranges gets the whole file.
    static void serve(const httplib::Request &req, httplib::Response &res, const QString &path,
                      const Headers &headers);

    // Ranges only make sense for files; everything else ignores them, so an
    // error body or a JSON answer is never cut into pieces.
    static void dropRanges(const httplib::Request &req);

    static QString contentTypeFor(const QString &fileName);
};

} // namespace dovrek::devserver
