#pragma once

#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>

class QQmlEngine;
class QJSEngine;

namespace dovrek {

class BandwidthLimit;

// The most the installer downloads may receive together, as the user sets it
// in the "Таталтууд" view (QML singleton `DownloadLimit`): a new choice
// applies at once to the downloads under way and is written to the settings
// file as "download_limit", which the next start reads (where
// DOVREK_DOWNLOAD_LIMIT is set, the environment still wins at start).
class DownloadSpeedLimit : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(DownloadLimit)
    QML_SINGLETON
    // Bytes per second; 0 while there is no limit.
    Q_PROPERTY(qint64 bytesPerSecond READ bytesPerSecond NOTIFY changed)
    // The choices offered, each {"text", "bytesPerSecond"}: "Хязгааргүй"
    // first, then rising rates; a rate from the settings file that is none
    // of them is offered too, in its place.
    Q_PROPERTY(QVariantList choices READ choices NOTIFY changed)
    Q_PROPERTY(int currentIndex READ currentIndex NOTIFY changed)

public:
    DownloadSpeedLimit(std::shared_ptr<BandwidthLimit> limit, QString settingsFile,
                       QObject *parent = nullptr);
    ~DownloadSpeedLimit() override;

    static DownloadSpeedLimit *create(QQmlEngine *, QJSEngine *);

    qint64 bytesPerSecond() const;
    QVariantList choices() const;
    int currentIndex() const;

    // The rate of choices()[index]; an index outside them changes nothing.
    Q_INVOKABLE void choose(int index);
    // Applies `bytesPerSecond` (0 or less: no limit) and keeps it.
    void set(qint64 bytesPerSecond);

    // "500 B/s", "512 KB/s", "1 MB/s", "2.5 MB/s"; "Хязгааргүй" for 0.
    static QString text(qint64 bytesPerSecond);

Q_SIGNALS:
    void changed();

private:
    QList<qint64> rates() const;

    std::shared_ptr<BandwidthLimit> m_limit;
    QString m_settingsFile;
    // Writes the settings file off the event loop, one write at a time, so
    // the last choice is the one kept.
    QThreadPool m_writer;
};

} // namespace dovrek
