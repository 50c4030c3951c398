/*
 * Derives new progress maps from old ones without altering the original.
 */
#include "DownloadState.h"

namespace dovrek {

DownloadState::DownloadState(QMap<QString, DownloadProgress> downloads)
    : m_downloads(std::move(downloads)) {}

DownloadState DownloadState::copyWith(QMap<QString, DownloadProgress> downloads) const {
    return DownloadState(std::move(downloads));
}

DownloadState DownloadState::withEntry(const QString &appId,
                                       const DownloadProgress &progress) const {
    // Qt's map shares its data until the insert detaches this copy, so states already handed out
    // keep their entries.
    QMap<QString, DownloadProgress> map = m_downloads;
    map.insert(appId, progress);
    return copyWith(std::move(map));
}

DownloadState DownloadState::withoutEntry(const QString &appId) const {
    QMap<QString, DownloadProgress> map = m_downloads;
    // Removing an id that has no entry simply yields an equal state.
    map.remove(appId);
    return copyWith(std::move(map));
}

} // namespace dovrek
