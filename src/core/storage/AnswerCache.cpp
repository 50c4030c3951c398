/*
 * Keeps JSON answers on disk, one file per user and key, and bounds their total size. The
 * coroutines put(), get() and removeUser() queue a closure on m_worker and await its future;
 * write(), read() and remove() do the file work there, off the caller's thread. Each write ends
 * with an eviction pass over the whole root. Disk failures are not reported: a failed save is
 * dropped, and an unreadable answer counts as missing.
 */
#include "AnswerCache.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

#include <algorithm>

namespace dovrek {

namespace {

// Turns text of any length and content into a fixed-length file name: the first 32 hex digits,
// which is 128 of the hash's 256 bits.
QString digest(const QString &text) {
    return QString::fromLatin1(
        QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex().left(32));
}

const QString kSuffix = QStringLiteral(".json");

// Collects the answers of all users below the root. Links are skipped, and a root that does not
// exist gives an empty list.
QFileInfoList answerFiles(const QString &root) {
    QFileInfoList files;
    QDirIterator it(root, {QStringLiteral("*") + kSuffix}, QDir::Files | QDir::NoSymLinks,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        files.append(it.fileInfo());
    }
    return files;
}

} // namespace

AnswerCache::AnswerCache(QString rootDir, qint64 maxBytes, QObject *parent)
    : QObject(parent)
    , m_root(std::move(rootDir))
    , m_maxBytes(maxBytes) {
    // One thread: the operations reach the disk in the order they were asked for.
    m_worker.setMaxThreadCount(1);
}

AnswerCache::~AnswerCache() {
    // Queued closures hold a pointer to this cache, so its members must outlive them; destruction
    // blocks until they have run.
    m_worker.waitForDone();
}

QString AnswerCache::defaultRoot() {
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) +
           QStringLiteral("/answers");
}

// One folder per user lets remove() drop all of a user's answers without knowing their keys.
QString AnswerCache::userFolder(const QString &userId) const {
    return m_root + QLatin1Char('/') + digest(QStringLiteral("user:") + userId);
}

QString AnswerCache::filePath(const QString &userId, const QString &key) const {
    return userFolder(userId) + QLatin1Char('/') + digest(key) + kSuffix;
}

// Each operation names its closure and its future before awaiting: g++ 12
// destroys closure temporaries inside a co_await expression twice. Nothing of
// the cache is touched after the wait, which may end after the cache is gone.

QCoro::Task<> AnswerCache::put(QString userId, QString key, QJsonValue body) {
    // Without a user or a root there is nowhere to keep an answer, so the call ends before any
    // work is queued. The parameters are taken by value because a coroutine can outlive its
    // caller's arguments.
    if (userId.isEmpty() || m_root.isEmpty())
        co_return;
    const auto work = [this, userId, key, body] {
        write(userId, key, body);
    };
    auto done = QtConcurrent::run(&m_worker, work);
    co_await done;
}

QCoro::Task<std::optional<AnswerCache::Kept>> AnswerCache::get(QString userId, QString key) {
    if (userId.isEmpty() || m_root.isEmpty())
        co_return std::nullopt;
    // The closure copies the user and key, so the worker does not depend on this coroutine's
    // frame.
    const auto work = [this, userId, key] {
        return read(userId, key);
    };
    auto found = QtConcurrent::run(&m_worker, work);
    co_return co_await found;
}

QCoro::Task<> AnswerCache::removeUser(QString userId) {
    if (userId.isEmpty() || m_root.isEmpty())
        co_return;
    const auto work = [this, userId] {
        remove(userId);
    };
    auto done = QtConcurrent::run(&m_worker, work);
    co_await done;
}

void AnswerCache::write(const QString &userId, const QString &key, const QJsonValue &body) const {
    const QString folder = userFolder(userId);
    if (!QDir().mkpath(folder))
        return;
    // Kept answers are the user's own: readable by them alone.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The file name holds only a digest, so the full key is stored too, for read() to compare.
    QJsonObject record;
    record.insert(QStringLiteral("key"), key);
    record.insert(QStringLiteral("savedAt"), QDateTime::currentMSecsSinceEpoch());
    record.insert(QStringLiteral("body"), body);
    const QString path = filePath(userId, key);
    // The earlier answer stays in place until commit(), so an interrupted save does not leave half
    // a record.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(QJsonDocument(record).toJson(QJsonDocument::Compact));
    // A cache that cannot be written only means less to show offline.
    if (!file.commit())
        return;
    evict(path);
}

std::optional<AnswerCache::Kept> AnswerCache::read(const QString &userId,
                                                   const QString &key) const {
    const QString path = filePath(userId, key);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    // Closed before the checks because Windows does not delete a file that is still open here.
    file.close();
    const QJsonObject record = document.object();
    const QJsonValue savedAt = record.value(QStringLiteral("savedAt"));
    // A record that fails a check is deleted and reported as missing, so the next put() starts
    // afresh. The key comparison catches two keys with the same digest. Testing for "body" with
    // contains() lets a saved JSON null count as an answer.
    if (error.error != QJsonParseError::NoError || !document.isObject() ||
        record.value(QStringLiteral("key")).toString() != key || !savedAt.isDouble() ||
        !record.contains(QStringLiteral("body"))) {
        QFile::remove(path);
        return std::nullopt;
    }
    return Kept{record.value(QStringLiteral("body")),
                QDateTime::fromMSecsSinceEpoch(qint64(savedAt.toDouble()))};
}

void AnswerCache::remove(const QString &userId) const {
    QDir(userFolder(userId)).removeRecursively();
}

qint64 AnswerCache::sizeOnDisk() const {
    qint64 total = 0;
    for (const QFileInfo &file : answerFiles(m_root))
        total += file.size();
    return total;
}

// Deletes the oldest answers, whichever user they belong to, until the total fits. With a bound of
// 100 and files of 60, 50 and 20 from old to new, the total is 130; removing the first leaves 70,
// and the loop stops.
void AnswerCache::evict(const QString &keep) const {
    QFileInfoList files = answerFiles(m_root);
    qint64 total = 0;
    for (const QFileInfo &file : files)
        total += file.size();
    if (total <= m_maxBytes)
        return;
    // Reading does not rewrite a file, so this order is by time of saving, not by last use.
    std::sort(files.begin(), files.end(), [](const QFileInfo &a, const QFileInfo &b) {
        return a.lastModified() < b.lastModified();
    });
    for (const QFileInfo &file : files) {
        if (total <= m_maxBytes)
            break;
        // The answer just saved stays even when it alone is over the bound.
        if (file.absoluteFilePath() == QFileInfo(keep).absoluteFilePath())
            continue;
        // Only a successful removal lowers the total, so a file that cannot be deleted makes the
        // loop go on to newer ones. QFileInfo still has the size it cached for the sum above.
        if (QFile::remove(file.absoluteFilePath()))
            total -= file.size();
    }
}

} // namespace dovrek
