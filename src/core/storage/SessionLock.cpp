#include "SessionLock.h"

#include <QCoroTimer>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace dovrek {

namespace {
constexpr Millis kRetry{25};
}

QString SessionLock::path() {
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) +
           QStringLiteral("/session.lock");
}

SessionLock::SessionLock(Millis staleAfter)
    : m_file(path()) {
    m_file.setStaleLockTime(int(staleAfter.count()));
    // Well inside the stale time, so that a late timer tick cannot make a
    // live holder look dead.
    m_keepFresh.setInterval(std::max(Millis(10), staleAfter / 4));
    QObject::connect(&m_keepFresh, &QTimer::timeout, [this] { touch(); });
}

SessionLock::~SessionLock() {
    m_keepFresh.stop();
    m_file.unlock();
}

void SessionLock::touch() {
    // QLockFile judges a lock by the age of its file. (On Windows the held
    // file cannot be removed by another process at all, and this touch may
    // not be allowed; it is not needed there.)
    QFile file(path());
    if (file.open(QIODevice::ReadOnly))
        file.setFileTime(QDateTime::currentDateTimeUtc(), QFileDevice::FileModificationTime);
}

QCoro::Task<std::unique_ptr<SessionLock>> SessionLock::take(Millis wait, Millis staleAfter) {
    QDir().mkpath(QFileInfo(path()).absolutePath());
    std::unique_ptr<SessionLock> lock(new SessionLock(staleAfter));
    const QDeadlineTimer deadline(wait);
    while (!lock->m_file.tryLock(0)) {
        if (lock->m_file.error() != QLockFile::LockFailedError || deadline.hasExpired())
            co_return std::unique_ptr<SessionLock>();
        co_await QCoro::sleepFor(kRetry);
    }
    lock->m_keepFresh.start();
    co_return lock;
}

QCoro::Task<std::unique_ptr<SessionLock>> SessionLock::take(Timings timings) {
    co_return co_await take(timings.sessionLockWait, timings.sessionLockStale);
}

} // namespace dovrek
