/*
 * Maps an install's phase to the line shown for it. Idle and failed installs give an empty text,
 * and only the downloading step looks at the byte count.
 */
#include "InstallText.h"

namespace dovrek {

QString InstallText::status(InstallPhase::Phase phase, qint64 receivedBytes) {
    switch (phase) {
    case InstallPhase::Idle:
        return {};
    case InstallPhase::Queued:
        return QStringLiteral("Хүлээж байна...");
    case InstallPhase::Fetching:
        return QStringLiteral("Fetching download URL...");
    case InstallPhase::Downloading:
        // Before the first byte with a known size there is no count yet.
        if (receivedBytes < 0)
            return QStringLiteral("Downloading...");
        // Counted in units of 1024 * 1024 bytes: 1572864 gives "1.5 MB", and a count of 0 gives
        // "0.0 MB".
        return QStringLiteral("Downloading... %1 MB")
            .arg(QString::number(double(receivedBytes) / 1024.0 / 1024.0, 'f', 1));
    case InstallPhase::Verifying:
        return QStringLiteral("Verifying checksum...");
    case InstallPhase::WaitingForTurn:
        return QStringLiteral("Waiting for another installer...");
    case InstallPhase::Installing:
        return QStringLiteral("Installing...");
    case InstallPhase::Registering:
        return QStringLiteral("Registering...");
    case InstallPhase::Done:
        return QStringLiteral("Installed!");
    case InstallPhase::Failed:
        return {};
    }
    // Reached only by a value that is none of the phases. The switch has no default, so compilers
    // can warn when a new phase lacks a case.
    return {};
}

} // namespace dovrek
