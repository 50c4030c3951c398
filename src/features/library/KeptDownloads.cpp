#include "KeptDownloads.h"

#include "core/async/Detach.h"
#include "core/db/AppDatabase.h"
#include "core/platform/Paths.h"
#include "features/downloads/DownloadNotifier.h"
#include "features/downloads/DownloadProviders.h"
#include "features/downloads/InstallerFolder.h"
#include "shared/providers/CoreProviders.h"
#include "shared/providers/ProcessCell.h"

#include <QFileInfo>
#include <QPointer>

namespace dovrek {

namespace {

// Must build the same name as percentKept(), which appends the same ".part" suffix, or a usable
// row would be measured against a different file.
QString partPath(const InstallerFolder &folder, const PendingDownload &download) {
    return folder.filePath(download.fileName) + QStringLiteral(".part");
}

} // namespace

KeptDownloads::KeptDownloads(AppDatabase *database, DownloadNotifier *downloads, QString tempDir,
                             QObject *parent)
    : QObject(parent)
    , m_database(database)
    , m_downloads(downloads)
    , m_tempDir(std::move(tempDir)) {
    // The constructor only connects the signals and reads nothing, so the list stays empty until
    // the first reload().
    connect(m_database, &AppDatabase::pendingDownloadsChanged, this, &KeptDownloads::reload);
    // A running install hides its entry, and one that ended may leave one.
    connect(m_downloads, &DownloadNotifier::jobsChanged, this, &KeptDownloads::reload);
}

KeptDownloads *keptDownloadsProvider() {
    return ProcessCell<KeptDownloads>::read([] {
        return new KeptDownloads(appDatabaseProvider(), downloadNotifierProvider(),
                                 Paths::privateTempDir(), QCoreApplication::instance());
    });
}

KeptDownloads *KeptDownloads::create(QQmlEngine *, QJSEngine *) {
    auto *kept = exposeToQml(keptDownloadsProvider());
    kept->reload();
    return kept;
}

// Multiplies before dividing because the division is integral: 50 bytes of 200 give 5000 / 200 =
// 25, and 999 of 1000 give 99. A missing part file has size 0 and yields 0, and a part larger than
// the recorded total is held at 100.
int KeptDownloads::percentKept(const PendingDownload &download) {
    if (download.totalBytes <= 0)
        return -1;
    const qint64 kept =
        QFileInfo(Paths::join(download.folder, download.fileName + QStringLiteral(".part"))).size();
    return int(std::clamp<qint64>(kept * 100 / download.totalBytes, 0, 100));
}

void KeptDownloads::reload() {
    detach(load(), "kept downloads load");
}

QCoro::Task<> KeptDownloads::load() {
    QPointer<KeptDownloads> self(this);
    const quint64 generation = ++m_generation;
    AppDatabase *database = m_database;
    const QString tempDir = m_tempDir;
    QList<PendingDownload> rows;
    try {
        rows = co_await database->getAllPendingDownloads();
    } catch (const std::exception &) {
        // Nothing to offer is the worst an unreadable table does.
    }
    InstallerFolder::sweep(tempDir);
    QList<PendingDownload> usable;
    for (const PendingDownload &row : std::as_const(rows)) {
        const std::optional<InstallerFolder> folder = InstallerFolder::adopt(tempDir, row.folder);
        // Without a validator the rest cannot be asked for: removed.
        if (folder && !row.validator.isEmpty() && QFileInfo(partPath(*folder, row)).isFile()) {
            usable.append(row);
            continue;
        }
        if (!self || self->m_downloads->job(row.appId))
            continue; // just begun: its folder may not hold the part yet
        if (folder)
            folder->remove();
        try {
            co_await database->removePendingDownload(row.appId);
        } catch (const std::exception &) {
        }
    }
    if (!self || generation != self->m_generation)
        co_return;
    self->m_rows.clear();
    self->m_items.clear();
    for (const PendingDownload &row : std::as_const(usable)) {
        if (self->m_downloads->job(row.appId))
            continue;
        self->m_rows.append(row);
        self->m_items.append(QVariantMap{{QStringLiteral("appId"), row.appId},
                                         {QStringLiteral("appName"), row.appName},
                                         {QStringLiteral("percent"), percentKept(row)}});
    }
    emit self->changed();
}

void KeptDownloads::resume(const QString &appId) {
    for (const PendingDownload &row : std::as_const(m_rows)) {
        if (row.appId != appId)
            continue;
        m_downloads->startInstall(InstallRequest::resumeOf(row));
        return;
    }
}

void KeptDownloads::discard(const QString &appId) {
    detach(runDiscard(appId), "kept download discard");
}

// Takes the id by value, since the caller's reference may be gone once this waits. The folder is
// removed only for a published row, but the record is removed in either case. m_rows and m_items
// are not touched here; they change at the next load().
QCoro::Task<> KeptDownloads::runDiscard(QString appId) {
    const QString tempDir = m_tempDir;
    AppDatabase *database = m_database;
    for (const PendingDownload &row : std::as_const(m_rows)) {
        if (row.appId != appId)
            continue;
        if (const auto folder = InstallerFolder::adopt(tempDir, row.folder))
            folder->remove();
    }
    try {
        co_await database->removePendingDownload(appId);
    } catch (const std::exception &) {
        // The entry stays; its folder is gone, so the next reading drops it.
    }
}

} // namespace dovrek
