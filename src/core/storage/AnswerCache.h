#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QJsonValue>
#include <QObject>
#include <QString>
#include <QThreadPool>

#include <optional>

namespace dovrek {

// The last good answers of the backend's catalogue reads, kept on disk so the
// store can still show them when the backend cannot be reached. Each signed-in
// user has a folder of their own (named by a digest of the user id), so one
// user's answers are never read for another; signing out removes the folder.
// All folders together stay under `maxBytes`: the answers saved longest ago
// go first. One file per answer, replaced whole (a crash leaves the old
// answer or the new one); a file that does not read back is dropped.
//
// The files are read and written on one worker thread of the cache's own,
// never on the caller's, one operation at a time in the order they were
// asked for: a get after a put of the same key reads what the put wrote, and
// a removal comes after every put asked for before it.
class AnswerCache : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kDefaultMaxBytes = 16LL * 1024 * 1024;

    struct Kept {
        QJsonValue body;
        QDateTime savedAt;
    };

    explicit AnswerCache(QString rootDir = defaultRoot(), qint64 maxBytes = kDefaultMaxBytes,
                         QObject *parent = nullptr);
    // Waits for the disk work already asked for.
    ~AnswerCache() override;

    // "answers" in the per-user cache location.
    static QString defaultRoot();

    const QString &root() const { return m_root; }
    QString userFolder(const QString &userId) const;

    // Nothing is kept or read for an empty user id (nobody signed in). A put
    // that cannot write only means less to show offline: it never fails.
    QCoro::Task<> put(QString userId, QString key, QJsonValue body);
    QCoro::Task<std::optional<Kept>> get(QString userId, QString key);
    QCoro::Task<> removeUser(QString userId);

    // Bytes of all answer files under the root, counted on the calling thread.
    qint64 sizeOnDisk() const;

private:
    // The disk work itself, run on the worker thread; it reads only members
    // that never change.
    QString filePath(const QString &userId, const QString &key) const;
    void write(const QString &userId, const QString &key, const QJsonValue &body) const;
    std::optional<Kept> read(const QString &userId, const QString &key) const;
    void remove(const QString &userId) const;
    void evict(const QString &keep) const;

    const QString m_root;
    const qint64 m_maxBytes;
    QThreadPool m_worker;
};

} // namespace dovrek
