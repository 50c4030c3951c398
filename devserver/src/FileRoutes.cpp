/*
 * Answers downloads of images, installers and chat uploads through FileStreaming::serve(), and
 * takes new uploads in. A route that needs store data copies the path out under the store's lock
 * and streams after releasing it, so a slow client does not block other requests. An upload is
 * written as .partial in a new folder and gets its real name once the body has passed its checks.
 * The download route refuses dot names, so an unfinished file cannot be fetched. Upload failures
 * are thrown and become JSON answers in guarded().
 */
#include "FileRoutes.h"

#include "ApiError.h"
#include "Clock.h"
#include "FileStreaming.h"
#include "HttpUtil.h"
#include "Random.h"
#include "Store.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QUrl>

namespace dovrek::devserver {

namespace {

using http::guarded;
using Req = httplib::Request;
using Res = httplib::Response;

// The name an upload is stored and offered under: its last path component,
// without control characters, never empty and never "." or "..".
QString safeFileName(const QString &given) {
    // Both kinds of slash separate components, as a browser on Windows may send backslashes:
    // "a/b\c.txt" gives "c.txt". A name ending in a slash gives an empty one, which becomes "file"
    // below.
    QString name = given.section(QRegularExpression(QStringLiteral("[/\\\\]")), -1);
    name.remove(QRegularExpression(QStringLiteral("[\\x00-\\x1f\\x7f]")));
    name = name.trimmed().left(200);
    // This test comes before the dot-name test: "." and ".." become "file", while ".partial"
    // becomes "_.partial" and cannot collide with the file being received.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        name = QStringLiteral("file");
    if (name.startsWith(QLatin1Char('.'))) // dot names are the server's own (the partial file)
        name.prepend(QLatin1Char('_'));
    return name;
}

// Reads and drops the rest of a request body, so that a kept-alive
// connection is left at the start of the next request.
void drain(const httplib::ContentReader &reader, const Req &req) {
    if (req.is_multipart_form_data())
        reader([](const httplib::MultipartFormData &) { return true; },
               [](const char *, size_t) { return true; });
    else
        reader([](const char *, size_t) { return true; });
}

// Checks the caller, streams the one "file" part to disk, then decides the answer from what was
// counted on the way. Nothing is created on disk before the token and the content type have been
// accepted.
void receiveUpload(Store &store, const Req &req, Res &res, const httplib::ContentReader &reader) {
    try {
        // The lock ends with the try block, so it is not held while the body arrives.
        auto lock = store.lock();
        store.authenticate(req, nowMs());
    } catch (const ApiError &) {
        drain(reader, req);
        throw;
    }
    if (!req.is_multipart_form_data()) {
        drain(reader, req);
        throw ApiError::badRequest(
            QStringLiteral("Send the file as multipart/form-data in a field named \"file\""));
    }

    // The id has to fit the download route's pattern, "up_" and 32 lowercase hex digits; a change
    // to its form must be made in both places.
    const QString id = randomId(QStringLiteral("up_"), 16);
    const QString dir = store.paths().uploadsDir + QLatin1Char('/') + id;
    const QString partial = dir + QStringLiteral("/.partial");
    QDir().mkpath(dir);
    QFile out(partial);
    // Whatever goes wrong, nothing half-received stays behind.
    bool kept = false;
    // Runs on every way out, exceptions included, and removes the folder with its contents unless
    // kept was set after the rename.
    const auto cleanUp = qScopeGuard([&] {
        if (!kept)
            QDir(dir).removeRecursively();
    });

    // The whole body is always read, even after a fault: see drain().
    QString fileName;
    int fileParts = 0;
    bool inFile = false;
    qint64 received = 0;
    bool writeFailed = false;
    const bool complete = reader(
        [&](const httplib::MultipartFormData &part) {
            // The && counts only parts named "file", and only the first of them is stored. A
            // second one raises the count to 2 and has its bytes skipped, which leads to the 400
            // below.
            inFile = part.name == "file" && ++fileParts == 1;
            if (inFile) {
                fileName = safeFileName(
                    QString::fromStdString(part.filename.empty() ? part.name : part.filename));
                writeFailed = !out.open(QIODevice::WriteOnly);
            }
            return true;
        },
        [&](const char *data, size_t length) {
            if (!inFile)
                return true;
            // Counting goes on after the limit or a failed write, so the size can still be judged
            // at the end, while nothing past the limit reaches the disk.
            received += qint64(length);
            if (received <= FileRoutes::kUploadLimit && !writeFailed)
                writeFailed = out.write(data, qint64(length)) != qint64(length);
            return true;
        });
    out.close();
    // Bodies over the server's payload limit are cut off unread.
    const bool overLimit =
        !complete &&
        QByteArray::fromStdString(req.get_header_value("Content-Length")).toLongLong() >
            FileRoutes::kUploadLimit;
    // The size is judged first because a body cut off for its length is also incomplete and would
    // otherwise be reported as broken multipart data. Content-Length counts the framing too, so it
    // is consulted only for an incomplete body: a complete one with exactly 52,428,800 bytes of
    // file content passes although its Content-Length is higher.
    if (received > FileRoutes::kUploadLimit || overLimit)
        throw ApiError(413, QStringLiteral("The file is larger than 50 MB"));
    if (writeFailed)
        throw std::runtime_error("cannot store the upload");
    if (fileParts > 1)
        throw ApiError::badRequest(QStringLiteral("Send exactly one file in the field \"file\""));
    if (!complete)
        throw ApiError::badRequest(
            QStringLiteral("The upload was cut off or is not valid multipart data"));
    if (fileParts == 0)
        throw ApiError::badRequest(QStringLiteral("The form has no field named \"file\""));
    // Both names lie in the same folder, which holds nothing but the partial file, so the rename
    // moves no data and meets no existing target.
    if (!QFile::rename(partial, dir + QLatin1Char('/') + fileName))
        throw std::runtime_error("cannot store the upload");
    kept = true;
    // The name is encoded as one path segment: "my file.txt" ends the link as "my%20file.txt". The
    // JSON carries the readable name separately.
    const QString url = store.baseUrl() + QStringLiteral("/files/uploads/") + id +
                        QLatin1Char('/') + QString::fromLatin1(QUrl::toPercentEncoding(fileName));
    http::sendJson(res,
                   QJsonObject{{QStringLiteral("url"), url},
                               {QStringLiteral("filename"), fileName},
                               {QStringLiteral("size"), received}},
                   201);
}

} // namespace

// The handlers keep a reference to the store, which must therefore outlive the server. The
// patterns let no slash into a captured name, so each capture stays a single path component.
void FileRoutes::install(httplib::Server &server, Store &store) {
    // Pictures are public (image views fetch them without a token); their
    // names carry a digest of what they show, so they can be cached for long.
    server.Get(R"(/assets/(icons|banners|screenshots|avatars)/([A-Za-z0-9][A-Za-z0-9._-]*\.png))",
               [&store](const Req &req, Res &res) {
                   FileStreaming::serve(
                       req, res,
                       store.paths().assetsDir + QLatin1Char('/') + http::pathArg(req, 1) +
                           QLatin1Char('/') + http::pathArg(req, 2),
                       {QStringLiteral("image/png"), QStringLiteral("public, max-age=86400"), {}});
               });

    server.Get(R"(/files/installers/([^/]+)/([^/]+))", guarded([&store](const Req &req, Res &res) {
                   QString path;
                   FileStreaming::Headers headers;
                   // KiB per second become bytes per second: 512 gives 524,288. A rate of 0 turns
                   // pacing off in serve().
                   headers.bytesPerSecond = qint64(store.options().installerRateKib) * 1024;
                   {
                       // The app pointer is used only inside this block; the path is copied out
                       // before the lock goes.
                       auto lock = store.lock();
                       const QString userId = store.authenticate(req, nowMs());
                       const App *app = store.catalog().find(http::pathArg(req, 1));
                       // The id is compared again so that only its exact spelling is accepted,
                       // whatever find() matched on. An unknown app and a wrong file name get the
                       // same 404.
                       if (!app || app->info.id != http::pathArg(req, 1) ||
                           app->installer.fileName != http::pathArg(req, 2))
                           throw ApiError::notFound(QStringLiteral("No such installer"));
                       // Free apps need a signed-in user but no licence; the ownership check
                       // applies only to a price above 0.
                       if (app->info.priceUsd > 0 && !store.payments().owns(userId, app->info.id))
                           throw ApiError::forbidden(
                               QStringLiteral("Buy this app first: you hold no licence for it"));
                       path = app->installer.path;
                   }
                   FileStreaming::serve(req, res, path, headers);
               }));

    // The client's own installer is public, like the version offer.
    server.Get(R"(/files/client/([^/]+))", guarded([&store](const Req &req, Res &res) {
                   QString path;
                   {
                       auto lock = store.lock();
                       if (store.clientRelease().installer.fileName != http::pathArg(req, 1))
                           throw ApiError::notFound(QStringLiteral("No such installer"));
                       path = store.clientRelease().installer.path;
                   }
                   FileStreaming::serve(req, res, path, {});
               }));

    // Uploaded files are opened from chat messages in a browser, without a
    // token: the unguessable upload id is what grants access.
    server.Get(R"(/files/uploads/(up_[0-9a-f]{32})/([^/]+))", [&store](const Req &req, Res &res) {
        const QString name = http::pathArg(req, 2);
        const QString dir = store.paths().uploadsDir + QLatin1Char('/') + http::pathArg(req, 1);
        // The name must equal an entry of the listing, so only a file directly in this upload's
        // folder can be served. An unknown id lists nothing and ends in the same 404.
        const QStringList entries = QDir(dir).entryList(QDir::Files | QDir::Hidden);
        if (!entries.contains(name) || name.startsWith(QLatin1Char('.'))) {
            FileStreaming::dropRanges(req);
            return http::sendError(res, 404, QStringLiteral("No such file"));
        }
        // The generic type and the attachment name make a browser save the file instead of showing
        // it as a page of this server.
        FileStreaming::serve(req, res, dir + QLatin1Char('/') + name,
                             {QStringLiteral("application/octet-stream"),
                              QStringLiteral("private, max-age=3600"), name});
    });

    // Taking a ContentReader makes the library hand the body over piece by piece instead of
    // collecting it in memory first.
    server.Post("/messages/upload",
                guarded([&store](const Req &req, Res &res, const httplib::ContentReader &reader) {
                    receiveUpload(store, req, res, reader);
                }));
}

} // namespace dovrek::devserver
