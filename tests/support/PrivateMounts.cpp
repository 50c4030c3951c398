/*
 * Gives the test process its own view of the mount table and mounts small or read-only file
 * systems in it. `enter` records its outcome in two globals, and the mount and unmount calls
 * refuse to act until it has succeeded, so they cannot touch the machine's own mounts.
 */
#include "PrivateMounts.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <sched.h>
#include <sys/mount.h>

namespace dovrek::test {

namespace {

bool g_entered = false;
QString g_whyNot = QStringLiteral("the private mount namespace was not entered");

QString lastError(const char *what) {
    return QStringLiteral("%1: %2").arg(QLatin1String(what),
                                        QString::fromLocal8Bit(strerror(errno)));
}

} // namespace

bool PrivateMounts::enter(QString *why) {
    if (unshare(CLONE_NEWNS) != 0) {
        g_whyNot = lastError("unshare(CLONE_NEWNS)");
    } else if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        // Without this the mounts below would show in the parent namespace.
        g_whyNot = lastError("making / private");
    } else {
        g_entered = true;
    }
    // The text only means something when the result is false; success does not clear it.
    if (why)
        *why = g_whyNot;
    return g_entered;
}

bool PrivateMounts::entered() {
    return g_entered;
}

const QString &PrivateMounts::whyNot() {
    return g_whyNot;
}

bool PrivateMounts::mountTmpfs(const QString &dir, qint64 bytes) {
    if (!g_entered || !QDir().mkpath(dir))
        return false;
    const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0700";
    return mount("tmpfs", QFile::encodeName(dir).constData(), "tmpfs", 0, options.constData()) == 0;
}

bool PrivateMounts::mountReadOnly(const QString &dir) {
    if (!g_entered)
        return false;
    const QByteArray path = QFile::encodeName(dir);
    // Linux ignores the read-only flag when a bind mount is made, so a second call remounts it
    // with the flag.
    return mount(path.constData(), path.constData(), nullptr, MS_BIND, nullptr) == 0 &&
           mount(nullptr, path.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) ==
               0;
}

bool PrivateMounts::unmount(const QString &dir) {
    // A detached mount leaves the tree at once, even while files on it are still open.
    return g_entered && umount2(QFile::encodeName(dir).constData(), MNT_DETACH) == 0;
}

} // namespace dovrek::test
