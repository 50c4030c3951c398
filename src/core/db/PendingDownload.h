#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace dovrek {

// One row of `pending_downloads`: an installer download that has begun and
// not yet ended, kept so that a client started again continues it instead of
// starting over. The bytes so far are in `folder`/`fileName` + ".part"; the
// digest is computed again from them. `validator` is what the server named
// the file by (a strong ETag or Last-Modified), sent as If-Range; `totalBytes`
// is the size it announced (-1 when it did not).
struct PendingDownload {
    QString appId;
    QString appSlug;
    QString appName;
    QString version;
    QString licenseKey;
    std::optional<QString> checksumSha256;
    QString url;
    QString folder;
    QString fileName;
    QString validator;
    qint64 totalBytes = -1;
    QDateTime startedAt; // whole seconds

    bool operator==(const PendingDownload &) const = default;
};

} // namespace dovrek
