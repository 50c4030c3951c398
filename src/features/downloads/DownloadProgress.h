#pragma once

#include <QMetaType>
#include <QString>

namespace dovrek {

// One install's progress as the screens show it: the share done, the step's
// text, and while the installer is being transferred its speed and the time
// left (both unknown, 0 and -1, outside the transfer or without a size).
struct DownloadProgress {
    Q_GADGET
    Q_PROPERTY(double progress MEMBER progress)
    Q_PROPERTY(QString status MEMBER status)
    Q_PROPERTY(double bytesPerSecond MEMBER bytesPerSecond)
    Q_PROPERTY(double secondsLeft MEMBER secondsLeft)

public:
    double progress = 0.0;
    QString status;
    double bytesPerSecond = 0.0;
    double secondsLeft = -1.0;

    // "Downloading... " and the megabytes received so far, one decimal.
    static QString downloadingStatus(qint64 received);

    bool operator==(const DownloadProgress &) const = default;
};

} // namespace dovrek

Q_DECLARE_METATYPE(dovrek::DownloadProgress)
