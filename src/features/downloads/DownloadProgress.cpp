/*
 * Formats a byte count in units of 1024 * 1024, so 1572864 gives "Downloading... 1.5 MB".
 */
#include "DownloadProgress.h"

namespace dovrek {

QString DownloadProgress::downloadingStatus(qint64 received) {
    return QStringLiteral("Downloading... %1 MB")
        .arg(QString::number(double(received) / 1024.0 / 1024.0, 'f', 1));
}

} // namespace dovrek
