#pragma once

#include "core/db/PendingDownload.h"

#include <QCoroTask>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace dovrek {

class AppDatabase;
class DownloadNotifier;

// Installer downloads cut off by a closed or crashed client, offered in the
// library to be continued (QML singleton `KeptDownloads`). Each entry is a
// map with "appId", "appName" and "percent" (-1 when the size is unknown).
// A record whose partial file is gone, or older than a day, is dropped with
// its folder; so are the folders of earlier installs older than a day.
// Downloads running now are left out: their progress shows instead.
class KeptDownloads : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(KeptDownloads)
    QML_SINGLETON
    Q_PROPERTY(QVariantList items READ items NOTIFY changed)
public:
    KeptDownloads(AppDatabase *database, DownloadNotifier *downloads, QString tempDir,
                  QObject *parent = nullptr);

    static KeptDownloads *create(QQmlEngine *, QJSEngine *);

    QVariantList items() const { return m_items; }

    // Reads the records again; the view follows through `changed`.
    Q_INVOKABLE void reload();
    QCoro::Task<> load();
    // Continues the download and install where it stopped.
    Q_INVOKABLE void resume(const QString &appId);
    // Forgets the download and removes what it had received.
    Q_INVOKABLE void discard(const QString &appId);

    // Share of the file on disk, 0 to 100, or -1 when the size is unknown.
    static int percentKept(const PendingDownload &download);

signals:
    void changed();

private:
    QCoro::Task<> runDiscard(QString appId);

    AppDatabase *m_database;
    DownloadNotifier *m_downloads;
    QString m_tempDir;
    QList<PendingDownload> m_rows;
    QVariantList m_items;
    quint64 m_generation = 0;
};

// The process-wide one, over the process's database and downloads.
KeptDownloads *keptDownloadsProvider();

} // namespace dovrek
