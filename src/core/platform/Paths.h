#pragma once

#include <QString>

namespace dovrek::Paths {

// Joins two path pieces as plain text with the platform's separator
// (backslash on Windows, slash elsewhere). No normalisation is done.
QString join(const QString &a, const QString &b);
QString join(std::initializer_list<QString> parts);

// Per-user application-support directory of the client ("Dovrek" under the
// platform's data location: %APPDATA%\Dovrek, ~/.local/share/Dovrek). Created
// when missing; empty when it cannot be found or created.
QString appSupportDir();

// The user's temporary directory, in native form.
QString tempDir();

// Where downloaded installers and received files wait: a folder that only the
// user can reach. On Windows the user's temporary directory (%TEMP% is per
// user); elsewhere not the shared /tmp but "Dovrek/tmp" under the user's cache
// location ($XDG_CACHE_HOME), else "Dovrek" under $XDG_RUNTIME_DIR, made
// 0700. A folder there that another user owns or that is open to others is
// never used: a fresh one is made instead. Empty when none can be made.
QString privateTempDir();

// Whether `path` is a folder (not a link) of the user's own that nobody else
// may enter. Always true for a folder on Windows, whose per-user locations
// carry their access lists.
bool isPrivateDir(const QString &path);

// Makes `path` (its parents as needed) with mode 0700 when missing; true when
// it then is a private folder (isPrivateDir).
bool makePrivateDir(const QString &path);

// Directory of the running executable, in native form.
QString executableDir();

} // namespace dovrek::Paths
