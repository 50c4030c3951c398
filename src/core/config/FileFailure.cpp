/*
 * Turns a system error code into an Error that says in words why a file operation failed, and
 * writes a byte range to its end. The code travels as a plain int from lastSystemError() through
 * isNoSpace() and cause(), so calls made later cannot change it. For a full disk with a known
 * size, error() also measures the room left on the volume.
 */
#include "FileFailure.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <cerrno>
#endif

namespace dovrek {

namespace {

#ifdef Q_OS_WIN
// ERROR_DISK_QUOTA_EXCEEDED, which mingw-w64's headers leave out.
constexpr int kDiskQuotaExceeded = 1295;
#endif

QString megabytes(qint64 bytes) {
    // 1,572,864 bytes become "1.5 MB": the unit is 1024 * 1024 bytes, with one decimal.
    return QString::number(double(bytes) / 1024.0 / 1024.0, 'f', 1) + QStringLiteral(" MB");
}

// The volume a path is on, also for a file or folder that does not exist yet.
qint64 freeBytesNear(const QString &path) {
    QFileInfo place(path);
    // Climbs to the nearest existing ancestor, because QStorageInfo needs a path that exists: for
    // /data/a/b.bin with only /data present it ends at /data. The last condition stops the loop
    // where a path is its own parent.
    while (!place.exists() && !place.isRoot() && place.absolutePath() != place.absoluteFilePath())
        place = QFileInfo(place.absolutePath());
    const QStorageInfo volume(place.absoluteFilePath());
    // -1 means unknown and stays distinct from 0, a volume with nothing free.
    return volume.isValid() ? volume.bytesAvailable() : -1;
}

} // namespace

int FileFailure::lastSystemError() {
#ifdef Q_OS_WIN
    return int(GetLastError());
#else
    return errno;
#endif
}

bool FileFailure::isNoSpace(int systemError) {
#ifdef Q_OS_WIN
    return systemError == ERROR_DISK_FULL || systemError == ERROR_HANDLE_DISK_FULL;
#else
    return systemError == ENOSPC;
#endif
}

QString FileFailure::cause(int systemError) {
    if (isNoSpace(systemError))
        return QStringLiteral("the disk is full");
    switch (systemError) {
#ifdef Q_OS_WIN
    case kDiskQuotaExceeded:
        return QStringLiteral("the disk quota is used up");
    case ERROR_ACCESS_DENIED:
        return QStringLiteral("permission denied");
    case ERROR_WRITE_PROTECT:
        return QStringLiteral("the file system is read-only");
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return QStringLiteral("the file is in use by another program");
#else
    case EDQUOT:
        return QStringLiteral("the disk quota is used up");
    case EACCES:
    case EPERM:
        return QStringLiteral("permission denied");
    case EROFS:
        return QStringLiteral("the file system is read-only");
#endif
    default:
        break;
    }
    return qt_error_string(systemError);
}

bool FileFailure::writeAll(QFileDevice &file, QByteArrayView bytes) {
    while (!bytes.isEmpty()) {
        const qint64 n = file.write(bytes.data(), bytes.size());
        // Zero counts as a failure too, since a write that makes no progress would keep the loop
        // running for good.
        if (n <= 0)
            return false;
        bytes = bytes.sliced(n);
    }
    return true;
}

Error FileFailure::error(const QString &what, const QString &path, int systemError,
                         qint64 bytesNeeded) {
    QString text = what + QStringLiteral(": ") + cause(systemError);
    if (isNoSpace(systemError) && bytesNeeded >= 0) {
        const qint64 free = freeBytesNear(path);
        text += free >= 0 ? QStringLiteral(" (%1 more needed, %2 free)")
                                .arg(megabytes(bytesNeeded), megabytes(free))
                          : QStringLiteral(" (%1 more needed)").arg(megabytes(bytesNeeded));
    }
    return Error(Error::Kind::File, text);
}

} // namespace dovrek
