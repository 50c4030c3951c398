#pragma once

#include <QMetaType>
#include <QString>

#include <optional>

namespace dovrek {

// An available update of the client, as GET /client/version offers it.
struct UpdateInfo {
    Q_GADGET
    Q_PROPERTY(QString version MEMBER version)
    Q_PROPERTY(QString downloadUrl MEMBER downloadUrl)
    Q_PROPERTY(bool forceUpdate MEMBER forceUpdate)
    Q_PROPERTY(QString changelog MEMBER changelog)

public:
    QString version;
    QString downloadUrl;
    bool forceUpdate = false;
    QString changelog;
    // The installer's SHA-256 as the backend announces it ("checksumSha256");
    // when present the downloaded installer must match it before it runs.
    std::optional<QString> checksumSha256;

    bool operator==(const UpdateInfo &) const = default;
};

} // namespace dovrek

Q_DECLARE_METATYPE(dovrek::UpdateInfo)
