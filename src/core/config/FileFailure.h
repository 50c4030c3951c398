#pragma once

#include "core/config/Error.h"

#include <QByteArrayView>
#include <QFileDevice>
#include <QString>

namespace dovrek {

// What a failed file operation tells the user: its cause in plain words, from
// the system's own error code (Qt's file classes report a short write as
// "Unknown error", and their texts never say how much room was missing).
class FileFailure {
public:
    // The calling thread's last system error: errno, or GetLastError() on
    // Windows. Read it right after the call that failed.
    static int lastSystemError();

    // "the disk is full", "the disk quota is used up", "permission denied",
    // "the file system is read-only", "the file is in use by another
    // program"; for any other code the system's own text.
    static QString cause(int systemError);

    // Whether the code says that there is no room left.
    static bool isNoSpace(int systemError);

    // Writes all of `bytes` or fails; after a failure lastSystemError() holds
    // the cause (QFile takes a short write, when the disk fills up during it,
    // for success and leaves no error).
    static bool writeAll(QFileDevice &file, QByteArrayView bytes);

    // An Error of kind File: `what` (for example "Cannot write X"), then the
    // cause; when there is no room and `bytesNeeded` is known (>= 0), also how
    // much more is needed and how much the volume of `path` has free.
    static Error error(const QString &what, const QString &path, int systemError,
                       qint64 bytesNeeded = -1);
};

} // namespace dovrek
