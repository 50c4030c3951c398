#pragma once

#include <QString>

namespace dovrek::test {

// File systems that fail the way a user's machine does (full, read-only),
// mounted in a mount namespace of the test process's own, so that nothing is
// seen outside it and everything goes when the process ends. Needs root (the
// test machines run the tests as root); `enter` must run before the process
// starts a thread, so first thing in main().
class PrivateMounts {
public:
    // Unshares the mount namespace; false (and `why` says why) when that is
    // not possible, and the tests that need it skip.
    static bool enter(QString *why);
    static bool entered();
    static const QString &whyNot();

    // A tmpfs of `bytes` at `dir` (made when missing).
    static bool mountTmpfs(const QString &dir, qint64 bytes);
    // `dir` again at its own place, read-only.
    static bool mountReadOnly(const QString &dir);
    static bool unmount(const QString &dir);
};

} // namespace dovrek::test
