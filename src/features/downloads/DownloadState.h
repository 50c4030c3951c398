#pragma once

#include "features/downloads/DownloadProgress.h"

#include <QMap>
#include <QString>

namespace dovrek {

// The progress of every install under way, keyed by application id. An id is
// present exactly while an install of that application runs. Immutable: every
// change yields a new state built from the current map.
class DownloadState {
public:
    DownloadState() = default;
    explicit DownloadState(QMap<QString, DownloadProgress> downloads);

    const QMap<QString, DownloadProgress> &downloads() const { return m_downloads; }
    bool contains(const QString &appId) const { return m_downloads.contains(appId); }
    // The entry of `appId`; a default progress when there is none.
    DownloadProgress value(const QString &appId) const { return m_downloads.value(appId); }

    DownloadState copyWith(QMap<QString, DownloadProgress> downloads) const;
    // A copy of the current map with the entry of `appId` set or removed.
    DownloadState withEntry(const QString &appId, const DownloadProgress &progress) const;
    DownloadState withoutEntry(const QString &appId) const;

    bool operator==(const DownloadState &) const = default;

private:
    QMap<QString, DownloadProgress> m_downloads;
};

} // namespace dovrek
