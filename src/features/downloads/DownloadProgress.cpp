/*
 * Builds the report of one step, its text made from the same phase and byte count; speed and time
 * left keep their defaults.
 */
#include "DownloadProgress.h"

#include "features/downloads/InstallText.h"

namespace dovrek {

DownloadProgress DownloadProgress::at(InstallPhase::Phase phase, double progress,
                                      qint64 receivedBytes) {
    DownloadProgress report;
    report.phase = phase;
    report.progress = progress;
    report.receivedBytes = receivedBytes;
    report.status = InstallText::status(phase, receivedBytes);
    return report;
}

} // namespace dovrek
