/*
 * Offers the user a list of download rates and applies the one picked to the limit shared with the
 * download manager. The current rate is not stored here: it is read from that shared limit each
 * time, and the list, the selected index and the texts are all worked out from it. A pick goes
 * from an index to a rate, then to the shared limit, then to the views through one signal, and
 * last to the settings file on a background thread.
 */
#include "DownloadSpeedLimit.h"

#include "DownloadProviders.h"
#include "core/api/BandwidthLimit.h"
#include "shared/providers/ProcessCell.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include <algorithm>

namespace dovrek {

namespace {

constexpr qint64 kKiB = 1024;
constexpr qint64 kMiB = 1024 * 1024;
// What stores and download managers commonly offer: from a slow home line's
// share up to a fast one's.
const QList<qint64> kOffered{256 * kKiB, 512 * kKiB, 1 * kMiB,  2 * kMiB,
                             5 * kMiB,   10 * kMiB,  25 * kMiB, 50 * kMiB};

} // namespace

DownloadSpeedLimit::DownloadSpeedLimit(std::shared_ptr<BandwidthLimit> limit, QString settingsFile,
                                       QObject *parent)
    : QObject(parent)
    , m_limit(std::move(limit))
    , m_settingsFile(std::move(settingsFile)) {
    m_writer.setMaxThreadCount(1);
}

// Waits for queued writes, so a choice made just before exit still reaches the file.
DownloadSpeedLimit::~DownloadSpeedLimit() {
    m_writer.waitForDone();
}

DownloadSpeedLimit *DownloadSpeedLimit::create(QQmlEngine *, QJSEngine *) {
    return exposeToQml(downloadSpeedLimitProvider());
}

qint64 DownloadSpeedLimit::bytesPerSecond() const {
    return std::max<qint64>(0, m_limit->rate());
}

QList<qint64> DownloadSpeedLimit::rates() const {
    QList<qint64> out{0};
    out.append(kOffered);
    // The list must hold the current rate, or currentIndex() would find nothing. It is inserted in
    // rising order: 300 KiB/s (307200) lands at index 2, between 256 and 512 KiB/s.
    const qint64 current = bytesPerSecond();
    if (!out.contains(current))
        out.insert(std::upper_bound(out.begin(), out.end(), current), current);
    return out;
}

QVariantList DownloadSpeedLimit::choices() const {
    QVariantList out;
    for (const qint64 rate : rates())
        out.append(QVariantMap{{QStringLiteral("text"), text(rate)},
                               {QStringLiteral("bytesPerSecond"), rate}});
    return out;
}

int DownloadSpeedLimit::currentIndex() const {
    return int(rates().indexOf(bytesPerSecond()));
}

void DownloadSpeedLimit::choose(int index) {
    const QList<qint64> offered = rates();
    if (index >= 0 && index < offered.size())
        set(offered.at(index));
}

// Negative rates become 0 before the comparison, so -1 while unlimited changes nothing. The shared
// limit is set before the signal, because the views read the new rate back from it.
void DownloadSpeedLimit::set(qint64 bytesPerSecond) {
    bytesPerSecond = std::max<qint64>(0, bytesPerSecond);
    if (bytesPerSecond == this->bytesPerSecond())
        return;
    m_limit->setRate(bytesPerSecond);
    emit changed();
    if (m_settingsFile.isEmpty())
        return;
    // A file that cannot be written keeps the limit for this run only.
    m_writer.start([file = m_settingsFile, bytesPerSecond] {
        QDir().mkpath(QFileInfo(file).absolutePath());
        QSettings settings(file, QSettings::IniFormat);
        settings.setValue(QStringLiteral("download_limit"), bytesPerSecond);
        settings.sync();
    });
}

// Units step at 1024: 2621440 gives "2.5 MB/s" and 1048576 gives "1 MB/s". Rounding comes after
// the unit is chosen, so 1048575 reads "1024 KB/s".
QString DownloadSpeedLimit::text(qint64 bytesPerSecond) {
    if (bytesPerSecond <= 0)
        return QStringLiteral("Хязгааргүй");
    // One decimal at most, none when it is 0.
    const auto amount = [](double value) {
        QString digits = QString::number(value, 'f', 1);
        if (digits.endsWith(QLatin1String(".0")))
            digits.chop(2);
        return digits;
    };
    if (bytesPerSecond < kKiB)
        return QString::number(bytesPerSecond) + QStringLiteral(" B/s");
    if (bytesPerSecond < kMiB)
        return amount(double(bytesPerSecond) / double(kKiB)) + QStringLiteral(" KB/s");
    return amount(double(bytesPerSecond) / double(kMiB)) + QStringLiteral(" MB/s");
}

} // namespace dovrek
