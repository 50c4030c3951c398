#pragma once

#include <QDateTime>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace dovrek {

// The last good answers of the backend's catalogue reads, kept on disk so the
// store can still show them when the backend cannot be reached. Each signed-in
// user has a folder of their own (named by a digest of the user id), so one
// user's answers are never read for another; signing out removes the folder.
// All folders together stay under `maxBytes`: the answers saved longest ago
// go first. One file per answer, replaced whole (a crash leaves the old
// answer or the new one); a file that does not read back is dropped.
class AnswerCache {
public:
    static constexpr qint64 kDefaultMaxBytes = 16LL * 1024 * 1024;

    struct Kept {
        QJsonValue body;
        QDateTime savedAt;
    };

    explicit AnswerCache(QString rootDir = defaultRoot(), qint64 maxBytes = kDefaultMaxBytes);

    // "answers" in the per-user cache location.
    static QString defaultRoot();

    const QString &root() const { return m_root; }
    QString userFolder(const QString &userId) const;

    // Nothing is kept or read for an empty user id (nobody signed in).
    void put(const QString &userId, const QString &key, const QJsonValue &body);
    std::optional<Kept> get(const QString &userId, const QString &key) const;
    void removeUser(const QString &userId);

    // Bytes of all answer files under the root.
    qint64 sizeOnDisk() const;

private:
    QString filePath(const QString &userId, const QString &key) const;
    void evict(const QString &keep);

    QString m_root;
    qint64 m_maxBytes;
};

} // namespace dovrek
