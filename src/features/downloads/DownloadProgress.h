#pragma once

#include "features/downloads/InstallPhase.h"

#include <QMetaType>
#include <QString>

namespace dovrek {

// One install's progress as the screens show it: the step, the share done,
// the step's text (made from the step by InstallText), and while the
// installer is being transferred the bytes received, its speed and the time
// left (unknown, -1, 0 and -1, outside the transfer or without a size).
struct DownloadProgress {
    Q_GADGET
    Q_PROPERTY(dovrek::InstallPhase::Phase phase MEMBER phase)
    Q_PROPERTY(double progress MEMBER progress)
    Q_PROPERTY(QString status MEMBER status)
    Q_PROPERTY(qint64 receivedBytes MEMBER receivedBytes)
    Q_PROPERTY(double bytesPerSecond MEMBER bytesPerSecond)
    Q_PROPERTY(double secondsLeft MEMBER secondsLeft)

public:
    InstallPhase::Phase phase = InstallPhase::Idle;
    double progress = 0.0;
    QString status;
    qint64 receivedBytes = -1;
    double bytesPerSecond = 0.0;
    double secondsLeft = -1.0;

    // The report of a step, its text filled in.
    static DownloadProgress at(InstallPhase::Phase phase, double progress,
                               qint64 receivedBytes = -1);

    bool operator==(const DownloadProgress &) const = default;
};

} // namespace dovrek

Q_DECLARE_METATYPE(dovrek::DownloadProgress)
